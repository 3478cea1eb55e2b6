// Tests the replay page in a real browser (headless Chromium driven by playwright-core): a small recorded
// game is loaded, stepped by the keys and the timeline, played, and what it draws is checked: score, play
// mode, the robots and their places, the fallen mark, and the 3D view's pixels; and a page whose team name is
// HTML markup still works. A second record beside it, kick_game.jsonl, has a kick of each team and a goal: the
// page lists the goal with its scorer and each team's kicks and rules, marks them above the timeline and draws
// each kick's arrow on the field. A screenshot is kept.
// usage: node replay_page_browser_test.cjs PLAYWRIGHT_CORE_DIR CHROMIUM SIM_REPLAY RECORD OUTPUT_DIR
'use strict';
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const [playwrightDir, chromiumPath, simReplay, recordPath, outputDir] = process.argv.slice(2);
const { check, finish, launchChromium, colourPixels } = require('../../support/browser.cjs');

(async () => {
  fs.mkdirSync(outputDir, { recursive: true });
  const pagePath = path.join(outputDir, 'replay_page.html');
  execFileSync(simReplay, [recordPath, '-o', pagePath]);

  const browser = await launchChromium(playwrightDir, chromiumPath);
  const page = await browser.newPage({ viewport: { width: 1400, height: 700 } });
  const errors = [];
  page.on('pageerror', (error) => errors.push(`page error: ${error.message}`));
  page.on('console', (message) => { if (message.type() === 'error') errors.push(`console: ${message.text()}`); });
  await page.goto('file://' + path.resolve(pagePath));
  await page.waitForFunction(() => window.replay && window.replay.ready, null, { timeout: 30000 });
  const text = (id) => page.textContent('#' + id);
  const robots = () => page.$$eval('#robots g.robot', (gs) => gs.map((g) => ({
    team: g.dataset.team, number: Number(g.dataset.number), x: Number(g.dataset.x), y: Number(g.dataset.y),
    fallen: g.classList.contains('fallen'), cx: Number(g.querySelector('circle').getAttribute('cx')),
    cy: Number(g.querySelector('circle').getAttribute('cy')) })));

  await check('first frame: time, score, play mode, three robots', async () => {
    assert.match(await text('clock'), /^t 0\.10 s of 0\.50 s$/);
    assert.equal(await text('score'), 'Tavrelings 0 : 0 Rivals');
    assert.equal(await text('playmode'), 'PlayOn');
    assert.equal((await robots()).length, 3);
  });

  await check('keys step to 0.30 s: the goal, the places, the fallen robot', async () => {
    await page.keyboard.press('End');
    assert.match(await text('clock'), /^t 0\.50 s/);
    assert.equal(await text('end'), 'end of the game');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowLeft');
    assert.match(await text('clock'), /^t 0\.30 s/);
    assert.equal(await text('score'), 'Tavrelings 1 : 0 Rivals');
    assert.equal(await text('playmode'), 'Goal_Left');
    const drawn = await robots();
    assert.equal(drawn.length, 3);
    const second = drawn.find((r) => r.team === 'Tavrelings' && r.number === 2);
    // x = -8 + 0.05 * 2, drawn at (x, -y) in field metres
    assert.ok(Math.abs(second.x + 7.9) < 1e-9 && second.y === 3, JSON.stringify(second));
    assert.ok(Math.abs(second.cx + 7.9) < 1e-9 && second.cy === -3, JSON.stringify(second));
    assert.equal(second.fallen, false);
    const rival = drawn.find((r) => r.team === 'Rivals');
    assert.deepEqual([rival.x, rival.y, rival.fallen], [5, -2, true]);
    assert.equal(await page.locator('#robots g.fallen path').count(), 1);
    assert.equal(await page.getAttribute('#ball', 'cx'), '2');
  });

  await check('the timeline goes back to the start', async () => {
    await page.$eval('#timeline', (slider) => {
      slider.value = '0';
      slider.dispatchEvent(new Event('input'));
    });
    assert.match(await text('clock'), /^t 0\.10 s/);
    assert.equal(await text('score'), 'Tavrelings 0 : 0 Rivals');
  });

  await check('play at x8 runs to the end and stops', async () => {
    await page.selectOption('#speed', '8');
    await page.click('#play');
    await page.waitForFunction(() => window.replay.state().index === window.replay.frameCount - 1, null,
                               { timeout: 10000 });
    await page.waitForFunction(() => !window.replay.state().playing, null, { timeout: 10000 });
    assert.equal((await page.evaluate(() => window.replay.state())).speed, 8);
    assert.equal(await text('play'), 'play');
    assert.equal(await text('playmode'), 'KickOff_Right');
  });

  await check('3D view: drawn by three.js, each team\'s robot shows in its colour when followed', async () => {
    assert.equal(await page.evaluate(() => window.replay.view3dReady()), true, await text('message3d'));
    await page.evaluate(() => window.replay.seek(0.3));
    for (const [option, rgb] of [['1', [0x23, 0x57, 0xd9]], ['2', [0xd9, 0x36, 0x2a]]]) {
      await page.selectOption('#follow', option);
      const drawn = await page.evaluate(() => window.replay.render3d());
      assert.ok(drawn.triangles > 1000, JSON.stringify(drawn));
      const count = await colourPixels(page, rgb);
      assert.ok(count > 500, `follow ${option}: ${count} pixels of the team colour`);
    }
  });

  await page.screenshot({ path: path.join(outputDir, 'replay_page.png') });
  await check('no error in the page', async () => {
    const pageErrors = await page.evaluate(() => window.replayErrors);
    assert.deepEqual(errors.concat(pageErrors), []);
  });
  await check('a team name that opens an HTML comment and a script leaves the page working', async () => {
    const name = '<!--<script>';
    const hostileRecord = path.join(outputDir, 'hostile_name.jsonl');
    const hostilePage = path.join(outputDir, 'hostile_name.html');
    fs.writeFileSync(hostileRecord,
                     fs.readFileSync(recordPath, 'utf8').replaceAll('"team":"Rivals"', `"team":${JSON.stringify(name)}`));
    execFileSync(simReplay, [hostileRecord, '-o', hostilePage]);
    const other = await browser.newPage({ viewport: { width: 1400, height: 700 } });
    const otherErrors = [];
    other.on('pageerror', (error) => otherErrors.push(`page error: ${error.message}`));
    await other.goto('file://' + path.resolve(hostilePage));
    await other.waitForFunction(() => window.replay && window.replay.ready, null, { timeout: 30000 });
    assert.equal(await other.textContent('#score'), `Tavrelings 0 : 0 ${name}`);
    assert.deepEqual(otherErrors.concat(await other.evaluate(() => window.replayErrors)), []);
    await other.close();
  });

  await check('the small game: its goal listed, no kicks and no rules given', async () => {
    assert.deepEqual(await page.$$eval('#goals button.goal', (bs) => bs.map((b) => b.textContent)),
                     ['0.3 s Tavrelings']);
    assert.deepEqual(await page.$$eval('#team-facts .team', (ts) => ts.map((t) => t.textContent)),
                     ['Tavrelings: 0 kicks', 'Rivals: 0 kicks']);
    assert.equal(await page.locator('#marks .goal-mark').count(), 1);
    assert.equal(await page.locator('#marks .kick-mark').count(), 0);
  });

  await check('kicks and goals: listed with the scorer and the rules, marked on the timeline and the field',
              async () => {
    const kickPage = path.join(outputDir, 'kick_game.html');
    // rules as the user typed them, markup included: shown as text
    execFileSync(simReplay, [path.join(path.dirname(recordPath), 'kick_game.jsonl'), '-o', kickPage,
                             '--rules', '<b>attack</b>,default']);
    const other = await browser.newPage({ viewport: { width: 1400, height: 700 } });
    const otherErrors = [];
    other.on('pageerror', (error) => otherErrors.push(`page error: ${error.message}`));
    await other.goto('file://' + path.resolve(kickPage));
    await other.waitForFunction(() => window.replay && window.replay.ready, null, { timeout: 30000 });
    assert.deepEqual(await other.$$eval('#team-facts .team', (ts) => ts.map((t) => t.textContent)), [
      'Tavrelings: <b>attack</b> rules, 1 kick, 4.0 m in all, longest 4.0 m',
      'Rivals: default rules, 1 kick, 1.8 m in all, longest 1.8 m',
    ]);
    assert.equal(await other.locator('#facts b').count(), 0);
    assert.deepEqual(await other.$$eval('#goals button.goal', (bs) => bs.map((b) => b.textContent)),
                     ['1.4 s Tavrelings 2']);
    // 30 frames from 0.1 s: the goal's frame (1.4 s) is the 14th, its mark centred at 13 / 29 of the timeline
    const marks = (kind) => other.$$eval(`#marks .${kind}`, (rs) => rs.map((r) => [Number(r.dataset.time),
      Number(r.getAttribute('x')) + Number(r.getAttribute('width')) / 2, r.getAttribute('fill')]));
    assert.deepEqual(await marks('kick-mark'), [[0.5, 1000 * 4 / 29, '#2357d9'], [2, 1000 * 19 / 29, '#d9362a']]);
    assert.deepEqual(await marks('goal-mark'), [[1.4, 1000 * 13 / 29, '#2357d9']]);
    const arrows = () => other.$$eval('#kicks line.kick', (ls) => ls.map((l) => [l.dataset.team,
      Number(l.dataset.number), ...['x1', 'y1', 'x2', 'y2'].map((a) => Number(l.getAttribute(a)))]));
    await other.evaluate(() => window.replay.seek(0.3));
    assert.deepEqual(await arrows(), []);
    // from where it was kicked to where it rested, for 3 s; drawn at (x, -y)
    await other.evaluate(() => window.replay.seek(0.8));
    assert.deepEqual(await arrows(), [['Tavrelings', 2, 24, 0.1, 28, 0.1]]);
    await other.evaluate(() => window.replay.seek(3.0));
    assert.deepEqual(await arrows(), [['Tavrelings', 2, 24, 0.1, 28, 0.1], ['Rivals', 3, 0, -0.1, -1.75, -0.1]]);
    // a goal of the list is shown from 3 s before it (here the first frame)
    await other.click('#goals button.goal');
    assert.match(await other.textContent('#clock'), /^t 0\.10 s/);
    await other.screenshot({ path: path.join(outputDir, 'kick_game.png') });
    assert.deepEqual(otherErrors.concat(await other.evaluate(() => window.replayErrors)), []);
    await other.close();
  });

  await browser.close();
  finish();
})().catch((error) => {
  console.log(`[FAIL] ${error.stack || error}`);
  process.exit(1);
});
