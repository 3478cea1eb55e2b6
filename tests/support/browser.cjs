// Shared by the browser tests: named checks that count their passes and failures, Debian's Chromium launched
// headless with WebGL on the processor, and the pixels of the 3D view close to a colour.
'use strict';

const results = { passed: 0, failed: 0 };

// run one named check, reporting [ OK ] or [FAIL] with the error
async function check(name, body) {
  try {
    await body();
    ++results.passed;
    console.log(`[ OK ] ${name}`);
  } catch (error) {
    ++results.failed;
    console.log(`[FAIL] ${name}\n${error.stack || error}`);
  }
}

// the summary line, and the exit status: 0 when every check passed
function finish() {
  console.log(`${results.passed} passed, ${results.failed} failed`);
  process.exit(results.failed === 0 ? 0 : 1);
}

function launchChromium(playwrightDir, chromiumPath) {
  const { chromium } = require(playwrightDir);
  return chromium.launch({
    executablePath: chromiumPath,
    // as root Chromium runs only without its sandbox; WebGL on the processor through SwiftShader
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
  });
}

// how many pixels of the replay page's 3D view are close to a colour (r, g, b)
function colourPixels(page, rgb) {
  return page.evaluate(([r, g, b]) => {
    const source = document.getElementById('canvas3d');
    const copy = document.createElement('canvas');
    copy.width = source.width;
    copy.height = source.height;
    const context = copy.getContext('2d');
    context.drawImage(source, 0, 0);
    const pixels = context.getImageData(0, 0, copy.width, copy.height).data;
    let count = 0;
    for (let i = 0; i < pixels.length; i += 4)
      if (Math.abs(pixels[i] - r) + Math.abs(pixels[i + 1] - g) + Math.abs(pixels[i + 2] - b) < 90) ++count;
    return count;
  }, rgb);
}

module.exports = { check, finish, launchChromium, colourPixels };
