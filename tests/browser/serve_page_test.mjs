// The control page in headless Chromium, used as a person would: drag
// display 2 to the left of display 1, apply and keep it, see it there after
// a reload and in `ovoctl status --json`; apply another place and let the
// countdown run out, see the old place back; the server's countdown going
// on after a reload and reverting for a closed page; an overlapping drag
// refused without a request; a mode picked from the list applied; a
// display moved and applied with the keyboard alone; a profile saved,
// applied, renamed and deleted; a monitor's gamma and brightness set; a
// custom scaling size; the clone and single arrangements switched to and
// drawn; the narrow window.
// Usage: node serve_page_test.mjs PATH_TO_OVOCTL SCREENSHOT_FOLDER
//        node serve_page_test.mjs --url URL_WITH_TOKEN SCREENSHOT_FOLDER
// The second form asks a server that is already running (ovoctl.exe serve
// under Wine, on the registered DLL) and walks the main path only: the page
// loaded with the token, the displays drawn, one turned, applied and kept,
// and drawn turned after a reload.
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, mkdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import puppeteer from "puppeteer-core";

let failures = 0;
const check = (ok, what) => { if (!ok) { console.log("FAIL: " + what); failures += 1; } };
const launch = () => puppeteer.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  headless: "new",
  args: ["--no-sandbox", "--disable-gpu", "--window-size=1280,720"],
});
const labels = (on) => on.$$eval("#desktop [data-index]", (gs) => gs.map((g) => g.getAttribute("aria-label")));

// Drags display `index` so that its desktop's top-left corner lands near
// desktop point (x, y), through the page's own scale.
async function dragOn(on, index, x, y) {
  const [from, to] = await on.evaluate((i, tx, ty) => {
    const svg = document.getElementById("desktop");
    const rect = svg.querySelector('[data-index="' + i + '"] rect');
    const m = svg.getScreenCTM();
    const at = (px, py) => { const p = svg.createSVGPoint(); p.x = px; p.y = py; const s = p.matrixTransform(m); return [s.x, s.y]; };
    const rx = Number(rect.getAttribute("x")), ry = Number(rect.getAttribute("y"));
    const w = Number(rect.getAttribute("width")), h = Number(rect.getAttribute("height"));
    return [at(rx + w / 2, ry + h / 2), at(tx + w / 2, ty + h / 2)];
  }, index, x, y);
  await on.mouse.move(from[0], from[1]);
  await on.mouse.down();
  for (let k = 1; k <= 8; k += 1) await on.mouse.move(from[0] + (to[0] - from[0]) * k / 8, from[1] + (to[1] - from[1]) * k / 8);
  await on.mouse.up();
}

if (process.argv[2] === "--url") {
  const [url, folder] = process.argv.slice(3);
  mkdirSync(folder, { recursive: true });
  const browser = await launch();
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 720 });
    const shot = (name) => page.screenshot({ path: join(folder, name + ".png"), fullPage: true });
    await page.goto(url);
    await page.waitForSelector('#desktop [data-index="1"]');
    const drawn = await labels(page);
    check(drawn.length === 2 && !drawn[1].includes("turned"), "two displays drawn, display 2 upright: " + drawn);
    await shot("01-loaded");
    // Under Wine the desktops' places are Wine's own (the second display's
    // at 0,0, over the first): put it beside the first, then turn it.
    await dragOn(page, 1, 1930, 10);
    await page.select("#rotation-1", "180");
    await page.click("#apply");
    await page.waitForSelector("#keep[open]", { timeout: 20000 });
    await page.click("#keep-yes");
    await page.waitForFunction(() => document.getElementById("message").textContent.includes("kept"), { timeout: 20000 });
    await page.reload();
    await page.waitForSelector('#desktop [data-index="1"]');
    const turned = await labels(page);
    check(turned[1].includes("turned 180°"), "after a reload display 2 is drawn turned 180°: " + turned);
    await shot("02-turned-after-reload");
  } catch (error) {
    check(false, String(error));
  } finally {
    await browser.close();
  }
  console.log(failures ? failures + " serve page check(s) failed at " + url : "serve page (main path): all checks passed");
  process.exit(failures ? 1 : 0);
}

const [ovoctl, shots] = process.argv.slice(2);
mkdirSync(shots, { recursive: true });
const state = mkdtempSync(join(tmpdir(), "ovoctl-page-"));
const env = { ...process.env, OVOCTL_STATE_DIR: state };
const run = (...args) => execFileSync(ovoctl, args, { env, encoding: "utf8" });

run("--machine", "default", "--reset", "status");
const server = spawn(ovoctl, ["serve", "--port", "0", "--keep-seconds", "3"], { env });
const url = await new Promise((resolve, reject) => {
  let out = "";
  server.stdout.on("data", (d) => { out += d; const m = out.match(/http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]+/); if (m) resolve(m[0]); });
  server.on("exit", () => reject(new Error("serve ended: " + out)));
  setTimeout(() => reject(new Error("serve printed no address")), 10000);
});

const browser = await launch();
const status = () => JSON.parse(run("status", "--json")).configuration.paths;
const leftOf = (bit) => status().find((p) => p.bit === bit).position.left;

try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 720 });
  const posts = [];
  page.on("request", (r) => { if (r.method() === "POST") posts.push(r.url()); });
  const shot = (name) => page.screenshot({ path: join(shots, name + ".png"), fullPage: true });
  const loaded = () => page.waitForSelector('#desktop [data-index="1"]');
  const message = () => page.$eval("#message", (m) => m.textContent);
  // The message of an earlier step must not answer for this one.
  const clearMessage = () => page.$eval("#message", (m) => { m.textContent = ""; });
  const waitMessage = (text) => page.waitForFunction((t) => document.getElementById("message").textContent.includes(t), { timeout: 15000 }, text);

  const drag = (index, x, y, on = page) => dragOn(on, index, x, y);

  await page.goto(url);
  await loaded();
  await shot("01-loaded");

  // Display 2 (1280x1024) to the left of display 1, a little off: the
  // snap puts it edge to edge at (-1280, 0).
  await drag(1, -1300, 20);
  await shot("02-dragged-left");
  await page.click("#apply");
  await page.waitForSelector("#keep[open]");
  await shot("03-keep-question");
  await page.click("#keep-yes");
  await waitMessage("kept");
  await page.reload();
  await loaded();
  const label = await page.$eval('#desktop [data-index="1"]', (g) => g.getAttribute("aria-label"));
  check(label.includes("at -1280, 0"), "after a reload display 2 is at -1280,0: " + label);
  check(leftOf("0x00000002") === -1280, "ovoctl status places display 2 at -1280");
  await shot("04-kept-after-reload");

  // Another place, not confirmed: the countdown reverts it.
  await drag(1, 1920, 0);
  await page.click("#apply");
  await page.waitForSelector("#keep[open]");
  await waitMessage("Reverted");
  check(leftOf("0x00000002") === -1280, "the countdown put display 2 back at -1280");
  await shot("05-reverted");

  // The server owns the countdown: a reloaded page asks again with the
  // time left, and a page closed while it asks still has its change
  // reverted at the deadline.
  const other = await browser.newPage();
  await other.setViewport({ width: 1280, height: 720 });
  await other.goto(url);
  await other.waitForSelector('#desktop [data-index="1"]');
  await drag(1, 1920, 0, other);
  await other.click("#apply");
  await other.waitForSelector("#keep[open]");
  check(leftOf("0x00000002") === 1920, "the other page's change is applied while it waits");
  await other.reload();
  await other.waitForSelector("#keep[open]");
  const count = await other.$eval("#keep-count", (p) => p.textContent);
  check(/in [0-3] seconds?\./.test(count), "a reloaded page shows the server's time left: " + count);
  await other.screenshot({ path: join(shots, "05b-asked-again-after-reload.png") });
  await other.close();
  let pending = true;
  for (let k = 0; k < 60 && pending; k += 1) {
    await new Promise((r) => setTimeout(r, 100));
    pending = (await page.evaluate(async () => {
      const token = new URLSearchParams(location.search).get("token");
      return (await (await fetch("/api/pending", { headers: { "X-Ovoctl-Token": token } })).json()).pending;
    })) !== null;
  }
  check(!pending, "the server reverted the change of the closed page");
  check(leftOf("0x00000002") === -1280, "the closed page's change is reverted: display 2 back at -1280");
  await page.bringToFront();

  // Onto display 1: refused on the page, nothing sent.
  const before = posts.length;
  await drag(1, 300, 200);
  check((await message()).includes("would overlap"), "an overlapping drag is refused");
  check(posts.length === before, "an overlapping drag sends nothing");
  await shot("06-overlap-refused");

  // A mode from display 1's list, by keyboard: the last resolution offered.
  const wanted = await page.$eval("#mode-0", (s) => s.options[s.options.length - 1].value);
  await page.focus("#mode-0");
  await page.select("#mode-0", wanted);
  await page.$eval('#desktop [data-index="0"]', (g) => g.focus());
  await page.keyboard.press("Enter");
  await page.waitForSelector("#keep[open]");
  await page.click("#keep-yes");
  await waitMessage("kept");
  const [w, h] = wanted.split("x").map(Number);
  const shown = status().find((p) => p.bit === "0x00000001");
  check(shown.width === w && shown.height === h, "display 1 runs the picked mode " + wanted + ", status: " + shown.width + "x" + shown.height);
  await shot("07-mode-applied");

  // The keyboard alone: Tab from the arrangement switch to display 2, an
  // arrow moves it, Enter applies, Shift+Tab and Enter keep.
  await page.focus("#arrangement");
  await page.keyboard.press("Tab");
  await page.keyboard.press("Tab");
  check(await page.evaluate(() => document.activeElement.dataset.index === "1"), "Tab reaches display 2");
  await page.keyboard.press("ArrowLeft");
  await page.keyboard.press("Enter");
  await page.waitForSelector("#keep[open]");
  await page.keyboard.down("Shift");
  await page.keyboard.press("Tab");
  await page.keyboard.up("Shift");
  await clearMessage();
  await page.keyboard.press("Enter");
  await waitMessage("kept");
  check(leftOf("0x00000002") === -1290, "the arrow key moved display 2 by 10 and Enter applied it: " + leftOf("0x00000002"));

  // Profiles: save the displays as they are, move them, apply the profile
  // (the driver's verdict first, then Keep), rename it, delete it.
  const profileMessage = (t) => page.waitForFunction((x) => document.getElementById("profile-message").textContent.includes(x), { timeout: 15000 }, t);
  const rowOf = (name) => page.waitForFunction((n) => [...document.querySelectorAll("#profile-list tr")].find((r) => r.cells[0].textContent === n), { timeout: 15000 }, name);
  await page.type("#profile-name", "Desk");
  await page.keyboard.press("Enter");
  await profileMessage("Saved the displays as Desk");
  run("config", "set", "--extend", "0", "1");
  await page.reload();
  await loaded();
  await page.waitForSelector("#profile-list tr");
  await shot("08-profiles");
  const desk = await rowOf("Desk");
  await (await desk.$("button")).click();   // Apply
  await page.waitForSelector("#keep[open]");
  check((await page.$eval("#profile-message", (m) => m.textContent)).includes("driver accepts Desk"), "the profile's verdict comes first");
  await clearMessage();
  await page.click("#keep-yes");
  await waitMessage("kept");
  check(leftOf("0x00000002") === -1290, "the profile put display 2 back at -1290");
  await (await (await rowOf("Desk")).$$("button"))[1].click();   // Rename
  await page.keyboard.press("End");
  await page.keyboard.type(" 2");
  await page.keyboard.press("Enter");
  await profileMessage("Renamed Desk to Desk 2");
  const listed = JSON.parse(run("profile", "list", "--json")).profiles.map((p) => p.name);
  check(listed.includes("Desk 2") && !listed.includes("Desk"), "ovoctl lists the renamed profile: " + listed);
  const del = (await (await rowOf("Desk 2")).$$("button"))[2];
  await del.click();
  await del.click();
  await profileMessage("Deleted Desk 2");
  check(JSON.parse(run("profile", "list", "--json")).profiles.length === 0, "the profile is deleted");

  // A monitor: gamma from R:G:B, brightness one step down with the keyboard.
  await page.waitForSelector("#gamma-0");
  await page.$eval("#gamma-0", (i) => { i.value = ""; });
  await page.type("#gamma-0", "2.2:2.0:1.8");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => document.querySelector("#monitors [role=status]").textContent.includes("Gamma set"));
  const gamma = JSON.parse(run("gamma", "0", "--json")).gamma;
  check(gamma.red === 2.2 && gamma.green === 2 && gamma.blue === 1.8, "ovoctl gamma shows the page's gamma: " + JSON.stringify(gamma));
  const brightness = JSON.parse(run("ddc", "0", "get", "brightness", "--json")).current;
  await page.focus("#brightness-0");
  await page.keyboard.press("ArrowLeft");
  await page.waitForFunction(() => document.querySelector("#monitors [role=status]").textContent.includes("Brightness set"));
  const after = JSON.parse(run("ddc", "0", "get", "brightness", "--json")).current;
  check(after === brightness - 1, "the brightness went one step down: " + brightness + " -> " + after);
  await shot("09-monitors");

  // A custom scaling size from the scaling picker.
  await page.select("#scaling-1", "custom");
  await page.$eval("#custom-width-1", (i) => { i.value = ""; });
  await page.type("#custom-width-1", "1024");
  await page.$eval("#custom-height-1", (i) => { i.value = ""; });
  await page.type("#custom-height-1", "768");
  await page.click("#apply");
  await page.waitForSelector("#keep[open]");
  await clearMessage();
  await page.click("#keep-yes");
  await waitMessage("kept");
  const scaled = status().find((p) => p.bit === "0x00000002");
  check(scaled.scalingName === "custom" && scaled.customSize.join("x") === "1024x768",
        "display 2 scales a custom 1024x768: " + scaled.scalingName + " " + scaled.customSize);

  // Clone and single, from the driver's arrangement list.
  const pickArrangement = async (text) => {
    const value = await page.$eval("#arrangement", (s, t) => [...s.options].find((o) => o.textContent.startsWith(t)).value, text);
    await page.select("#arrangement", value);
    await page.waitForSelector("#keep[open]");
    await clearMessage();
    await page.click("#keep-yes");
    await waitMessage("kept");
  };
  await pickArrangement("Duplicate");
  const boxes = await page.$$eval("#desktop .display", (gs) => gs.map((g) => g.textContent));
  check(boxes.length === 1 && boxes[0].startsWith("1 | 2"), "a clone is one box labelled with both displays: " + boxes);
  check(JSON.parse(run("status", "--json")).configuration.operatingMode === 4, "ovoctl status shows the clone");
  await shot("10-clone");
  await pickArrangement("Only on 2");
  const single = await page.$$eval("#desktop .display", (gs) => gs.map((g) => g.textContent));
  check(single.length === 1 && single[0].startsWith("2"), "a single arrangement shows its display alone: " + single);
  await shot("11-single");
  await pickArrangement("Extend");
  check(JSON.parse(run("status", "--json")).configuration.operatingMode === 8, "back to the extended desktop");

  // A narrow window: everything within its width.
  await page.setViewport({ width: 400, height: 800 });
  await page.reload();
  await loaded();
  await page.waitForSelector("#gamma-1");
  check(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth), "nothing wider than a narrow window");
  await shot("12-narrow");
} catch (e) {
  console.log("FAIL: " + e.message);
  failures += 1;
} finally {
  await browser.close();
  server.kill("SIGTERM");
  rmSync(state, { recursive: true, force: true });
}
console.log(failures ? failures + " checks failed" : "serve page: all checks passed");
process.exit(failures ? 1 : 0);
