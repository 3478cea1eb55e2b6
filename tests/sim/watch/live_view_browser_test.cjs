// Tests the live view in a real browser (headless Chromium driven by playwright-core): sim_server --watch runs
// a short game in the physics world, and the page, opened before the first player connects, shows the game as it
// is played: it waits, then its timeline grows, it follows the newest frame, the robot walks and its joints move,
// a second team's player joins it, in the top view and in 3D; it can go back in time and return to the game; at
// the end it keeps the whole game. A screenshot is kept.
// usage: node live_view_browser_test.cjs PLAYWRIGHT_CORE_DIR CHROMIUM SIM_SERVER RUN_PLAYER OUTPUT_DIR
'use strict';
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const [playwrightDir, chromiumPath, simServer, runPlayer, outputDir] = process.argv.slice(2);
const { check, finish, launchChromium, colourPixels } = require('../../support/browser.cjs');

// seconds of game time of the test's game, in real time: the second player starts some 4 s in
const GAME_SECONDS = 12;

// a child process whose standard error is kept, with a wait for a pattern in it
function start(program, args) {
  const child = spawn(program, args, { stdio: ['ignore', 'ignore', 'pipe'] });
  child.err = '';
  child.stderr.on('data', (chunk) => { child.err += chunk; });
  child.ended = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return child;
}

async function waitFor(child, pattern, seconds) {
  for (let waited = 0; waited < seconds * 10; ++waited) {
    const found = child.err.match(pattern);
    if (found) return found;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`no ${pattern} in: ${child.err}`);
}

(async () => {
  fs.mkdirSync(outputDir, { recursive: true });
  const server = start(simServer, ['--watch', '0', '--port', '0', '--wait-players', '1', '--kickoff-time', '1',
                                   '--duration', String(GAME_SECONDS), '--join-timeout', '60']);
  let player = null, rival = null;
  const browser = await launchChromium(playwrightDir, chromiumPath);
  try {
    const address = (await waitFor(server, /watch the game in a browser: (http:\/\/127\.0\.0\.1:\d+\/)/, 20))[1];
    const port = (await waitFor(server, /listening on 127\.0\.0\.1:(\d+)/, 20))[1];
    const page = await browser.newPage({ viewport: { width: 1400, height: 700 } });
    const errors = [];
    page.on('pageerror', (error) => errors.push(`page error: ${error.message}`));
    page.on('console', (message) => { if (message.type() === 'error') errors.push(`console: ${message.text()}`); });
    await page.goto(address);
    await page.waitForFunction(() => window.replay && window.replay.ready, null, { timeout: 30000 });
    const text = (id) => page.textContent('#' + id);
    // what the page shows and its timeline, taken at one moment (frames come in between two evaluations)
    const state = () => page.evaluate(() => ({ ...window.replay.state(),
                                               timelineMax: Number(document.getElementById('timeline').max),
                                               timelineValue: Number(document.getElementById('timeline').value) }));

    await check('before the first player the page waits for the game', async () => {
      assert.equal(await text('clock'), 'waiting for the game');
      assert.equal(await page.evaluate(() => window.replay.state()), null);
      assert.equal(await text('end'), 'live');
      assert.equal(await page.isVisible('#live'), true);
    });

    player = start(runPlayer, ['-n', '2', '-t', 'Tavrelings', '--port', port]);
    let first;
    await check('the game comes as it is played: the page follows its newest frame', async () => {
      await page.waitForFunction(() => { const s = window.replay.state(); return s && s.lastTime >= 1.5; }, null,
                                 { timeout: 60000 });
      first = await state();
      assert.equal(first.live, true);
      assert.equal(first.liveStatus, 'playing');
      assert.equal(first.time, first.lastTime);
      assert.equal(await text('end'), 'live');
      assert.equal(first.robots.length, 1);
      assert.equal(first.robots[0].team, 'Tavrelings');
      assert.equal(await page.locator('#robots g.robot').count(), 1);
      assert.match(await page.textContent('#follow'), /follow Tavrelings 2/);
    });

    await check('the timeline grows, the robot walks and its joints move', async () => {
      await page.waitForFunction((t) => window.replay.state().lastTime >= t + 2.5, first.time, { timeout: 60000 });
      const later = await state();
      assert.ok(later.index > first.index + 20, `${first.index} -> ${later.index}`);
      assert.equal(later.time, later.lastTime);
      assert.equal(later.timelineMax, later.index);
      assert.equal(later.timelineValue, later.index);
      const [a, b] = [first.robots[0], later.robots[0]];
      // walking towards the ball at the centre from its start position: more than 0.2 m in 2.5 s
      const moved = Math.hypot(b.pos[0] - a.pos[0], b.pos[1] - a.pos[1]);
      assert.ok(moved > 0.2, `moved ${moved} m: ${JSON.stringify(a.pos)} -> ${JSON.stringify(b.pos)}`);
      const turned = a.joints.reduce((sum, angle, k) => sum + Math.abs(angle - b.joints[k]), 0);
      assert.ok(turned > 0.1, `joints turned ${turned} rad in all`);
      // the top view draws the frame shown
      const [shown, drawn] = await page.evaluate(() => {
        const g = document.querySelector('#robots g.robot');
        return [window.replay.state().robots[0].pos, [Number(g.dataset.x), Number(g.dataset.y)]];
      });
      assert.deepEqual(drawn, shown.slice(0, 2));
    });

    rival = start(runPlayer, ['-n', '2', '-t', 'Rivals', '--port', port]);
    await check('a team that comes during the game joins the roster, the legend and the choices to follow', async () => {
      await page.waitForFunction(() => window.replay.state().robots.length === 2, null, { timeout: 60000 });
      assert.equal(await text('score'), 'Tavrelings 0 : 0 Rivals');
      assert.match(await text('legend'), /Tavrelings \(left\).*Rivals \(right\)/);
      assert.deepEqual(await page.$$eval('#follow option', (options) => options.map((o) => o.textContent)),
                       ['free', 'follow Tavrelings 2', 'follow Rivals 2']);
      assert.equal(await page.locator('#robots g.robot').count(), 2);
    });

    await check('3D view: each team\'s robot shows in its colour when followed', async () => {
      assert.equal(await page.evaluate(() => window.replay.view3dReady()), true, await text('message3d'));
      for (const [option, rgb] of [['0', [0x23, 0x57, 0xd9]], ['1', [0xd9, 0x36, 0x2a]]]) {
        await page.selectOption('#follow', option);
        const drawn = await page.evaluate(() => window.replay.render3d());
        assert.ok(drawn.triangles > 1000, JSON.stringify(drawn));
        const count = await colourPixels(page, rgb);
        assert.ok(count > 500, `follow ${option}: ${count} pixels of the team colour`);
      }
    });

    await check('going back in time leaves the game, End returns to it', async () => {
      await page.keyboard.press('Home');
      const back = await state();
      assert.equal(back.index, 0);
      assert.equal(back.live, false);
      assert.match(await text('end'), /^behind the game/);
      // frames keep coming while the page stays where it was put
      await page.waitForFunction((n) => window.replay.frameCount > n + 5, back.index + 1, { timeout: 30000 });
      assert.equal((await state()).index, 0);
      await page.keyboard.press('End');
      const again = await state();
      assert.equal(again.live, true);
      assert.equal(again.time, again.lastTime);
    });

    await page.screenshot({ path: path.join(outputDir, 'live_view.png') });
    await check('at the end the page is told so and keeps the whole game', async () => {
      const ended = await server.ended;
      assert.deepEqual(ended, { code: 0, signal: null }, server.err);
      // the server waits a moment at the end for the page to hear that the game is over
      await page.waitForFunction(() => window.replay.state().liveStatus !== 'playing', null, { timeout: 30000 });
      const last = await state();
      assert.equal(last.liveStatus, 'over');
      assert.equal(await text('end'), 'end of the game');
      // the record's first frame is at 0.1 s, a frame every 0.1 s of game time
      assert.ok(last.lastTime >= GAME_SECONDS - 0.2, String(last.lastTime));
      assert.equal(last.firstTime, 0.1);
      await page.keyboard.press('Home');
      assert.equal((await state()).time, 0.1);
    });

    await check('no error in the page', async () => {
      assert.deepEqual(errors.concat(await page.evaluate(() => window.replayErrors)), []);
    });
  } finally {
    await browser.close();
    server.kill('SIGTERM');
    for (const child of [player, rival]) if (child) child.kill('SIGTERM');
  }
  finish();
})().catch((error) => {
  console.log(`[FAIL] ${error.stack || error}`);
  process.exit(1);
});
