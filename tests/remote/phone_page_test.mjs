// The phone page in headless Chromium against pulsoria itself: pulsoria runs with the remote and
// party mode switched on in a temporary home, plays tagged MP3s (one titled like an HTML tag),
// and the page is driven like a phone. Every request must stay on the remote's loopback address,
// and no console error, page error, dialog or CSP violation may occur.
// Usage: node phone_page_test.mjs PULSORIA_EXE SCREENSHOT_DIR
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";

const [exe, shotDir] = process.argv.slice(2);
const sourceDir = process.env.PULSORIA_SOURCE_DIR;
// scripts/install-browser-deps.sh puts playwright-core into build/browser-deps of the checkout.
const { chromium } = createRequire(path.join(sourceDir, "build", "browser-deps", "package.json"))("playwright-core");

const KEY = "phnetest2345abcd";
const HOSTILE_TITLE = "<img src=x onerror=alert(1)>";
const HOSTILE_NAME = "<i>Evil</i>  Name";
const failures = [];
const phase = { limit: false, stopped: false };
const check = (ok, what) => {
  console.log((ok ? "ok   " : "FAIL ") + what);
  if (!ok) failures.push(what);
};
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function waitFor(fn, ms, what) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    try {
      if (await fn()) return true;
    } catch { /* not yet */ }
    await sleep(100);
  }
  check(false, "timed out: " + what);
  return false;
}

// ---- fixtures: a temporary home with tagged MP3s and a settings file ----
const home = fs.mkdtempSync(path.join(os.tmpdir(), "pulsoria-phone-"));
const music = path.join(home, "music");
fs.mkdirSync(music);
const cover = path.join(home, "cover.jpg");
execFileSync("ffmpeg", ["-v", "error", "-f", "lavfi", "-i", "color=c=0xd03070:s=96x96", "-frames:v", "1", cover]);
const titles = ["Alpha Song", "Bravo Song", HOSTILE_TITLE, "Charlie Song", "Delta Song", "Echo Song"];
const files = titles.map((title, i) => {
  const wav = path.join(home, `t${i}.wav`);
  const mp3 = path.join(music, `${String(i + 1).padStart(2, "0")} track.mp3`);
  execFileSync("sox", ["-n", "-r", "44100", "-c", "2", wav, "synth", "40", "sine", String(300 + 100 * i), "vol", "0.3"]);
  execFileSync("lame", ["--quiet", "-b", "96", "--tt", title, "--ta", "Test Band", "--tl", "Test Album",
                        "--tn", String(i + 1), "--ti", cover, wav, mp3]);
  fs.rmSync(wav);
  return mp3;
});

async function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

function writeSettings(dataHome, port, extra) {
  const dir = path.join(dataHome, "Pulsoria");
  fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
  const lines = ["remote_enabled=1", "remote_party=1", `remote_port=${port}`, `remote_token=${KEY}`,
                 "remote_wish_limit=3", "show_splash=0", ...extra];
  fs.writeFileSync(path.join(dir, "settings.ini"), lines.join("\n") + "\n", { mode: 0o600 });
}

async function startPulsoria(name, extraSettings) {
  const dataHome = path.join(home, name);
  const port = await freePort();
  writeSettings(dataHome, port, extraSettings);
  const env = { ...process.env, XDG_DATA_HOME: dataHome, HOME: home, LANG: "de_DE.UTF-8" };
  const child = spawn(exe, ["--music-folder", music, "--play", files[0], "--mode", "0", "--size", "320x180"],
                      { env, stdio: ["ignore", "ignore", "pipe"] });
  let log = "";
  child.stderr.on("data", (d) => { log += d.toString(); });
  const base = `http://127.0.0.1:${port}`;
  await waitFor(() => log.includes(`Fernbedienung: lauscht auf Port ${port}`), 30000, "the remote listens");
  check(!log.includes(KEY), "the key is not logged");
  // The library scan has found every file.
  await waitFor(async () => {
    const r = await fetch(`${base}/api/search?k=${KEY}&q=song`);
    return r.ok && (await r.json()).length === 5;
  }, 30000, "the library is scanned");
  await waitFor(async () => (await state(base)).title === "Alpha Song", 20000, "the first track plays");
  return { child, base, port, log: () => log };
}
async function stopPulsoria(p) {
  p.child.kill("SIGTERM");
  await new Promise((r) => p.child.once("exit", r));
}
async function state(base) {
  return (await fetch(`${base}/api/state?k=${KEY}`)).json();
}

// ---- the browser ----
async function openPhone(browser, base, port, problems, requests) {
  const context = await browser.newContext({ viewport: { width: 390, height: 800 }, deviceScaleFactor: 1 });
  const page = await context.newPage();
  // Chromium reports every failed load on the console. Failures the scenario provokes are allowed:
  // its own favicon request (no key: 403), the refused fourth wish, and a stopped server.
  page.on("console", (m) => {
    if (m.type() !== "error") return;
    const url = m.location().url || "";
    const provoked = m.text().startsWith("Failed to load resource") &&
                     (url.includes("/favicon.ico") || (phase.limit && url.includes("/api/cmd?")) || phase.stopped);
    if (!provoked) problems.push("console: " + m.text() + " " + url);
  });
  page.on("pageerror", (e) => problems.push("page error: " + e.message));
  page.on("dialog", (d) => { problems.push("dialog: " + d.message()); d.dismiss(); });
  page.on("request", (r) => {
    requests.push(r.url());
    if (!r.url().startsWith(`http://127.0.0.1:${port}/`)) problems.push("request elsewhere: " + r.url());
  });
  await page.addInitScript(() => {
    document.addEventListener("securitypolicyviolation", (e) => console.error("CSP violation: " + e.violatedDirective));
  });
  await page.goto(`${base}/?k=${KEY}`);
  return { context, page };
}

const launchArgs = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
                    "--disable-component-update", "--disable-sync", "--no-first-run"];
// Playwright gives every launch a fresh, temporary user-data-dir of its own.
const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: launchArgs });
fs.mkdirSync(shotDir, { recursive: true });

try {
  // ======== run 1: German, party mode, guests may skip ========
  const run = await startPulsoria("de", ["language=1"]);
  const problems = [], requests = [];
  const { page } = await openPhone(browser, run.base, run.port, problems, requests);

  await waitFor(async () => (await page.textContent("#title")) === "Alpha Song", 5000, "title on the page");
  check((await page.textContent("#artist")) === "Test Band", "artist on the page");
  check((await page.textContent("#conn")) === "verbunden", "connected");
  await waitFor(() => page.evaluate(() => document.getElementById("cover").naturalWidth === 96), 5000, "cover loaded");
  check(requests.some((u) => u.includes("/api/cover?") && u.includes("c=01")), "cover fetched with its key");

  // Play/pause toggles the player.
  await page.click("#play");
  await waitFor(async () => (await state(run.base)).playing === false, 10000, "paused from the phone");
  await page.click("#play");
  await waitFor(async () => (await state(run.base)).playing === true, 10000, "playing again");

  // One "vol" per drag of the slider.
  const volBefore = requests.filter((u) => u.includes("a=vol")).length;
  const box = await page.locator("#vol").boundingBox();
  await page.mouse.move(box.x + 4, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width * 0.3, box.y + box.height / 2, { steps: 12 });
  await page.mouse.up();
  await sleep(600);
  const volSent = requests.filter((u) => u.includes("a=vol")).length - volBefore;
  check(volSent === 1, `one vol request per drag (${volSent})`);
  await waitFor(async () => Math.abs((await state(run.base)).volume - 0.3) < 0.08, 10000, "volume follows the drag");

  // Drag-to-seek on the progress bar: released at the middle of the 40-s track.
  const bar = await page.locator("#bar").boundingBox();
  await page.mouse.move(bar.x + bar.width * 0.2, bar.y + bar.height / 2);
  await page.mouse.down();
  await page.mouse.move(bar.x + bar.width * 0.5, bar.y + bar.height / 2, { steps: 5 });
  await page.mouse.up();
  await waitFor(async () => Math.abs((await state(run.base)).position - 20) < 3, 10000, "seeked to the middle");
  check(requests.filter((u) => u.includes("a=seek")).length === 1, "one seek per drag");

  // The visualisation steps forward.
  const modeBefore = (await state(run.base)).mode;
  await page.click("#modeNext");
  await waitFor(async () => (await state(run.base)).mode !== modeBefore, 10000, "next visualisation");

  // The wish tab: no search for one character, then the search, the name prompt and the wish.
  await page.click("#navWish");
  await page.waitForSelector("#results li");
  await page.fill("#q", "b");
  await sleep(500);
  check(!requests.some((u) => u.includes("/api/search?") && u.includes("q=b")), "no search for one character");
  await page.fill("#q", "bravo");
  await page.waitForFunction(() => document.querySelector("#results li")?.textContent.includes("Bravo Song"));
  await page.click("#results li");
  await page.click("#wishEnd");
  await page.waitForSelector("#nameVeil.show");
  check((await page.textContent("#nameQ")) === "Wie heißt du?", "the name prompt asks");
  await page.fill("#nameIn", HOSTILE_NAME);
  await page.click("#nameGo");
  await waitFor(async () => (await state(run.base)).queue.some((q) => q.title === "Bravo Song" && q.by), 10000,
                "the wish arrives with its name");
  check((await state(run.base)).queue.find((q) => q.title === "Bravo Song").by === "<i>Evil</i> Name",
        "the name arrives cleaned");

  async function wishByTitle(query, title) {
    await page.fill("#q", query);
    await page.waitForFunction((t) => [...document.querySelectorAll("#results li")].some((li) => li.textContent.includes(t)), title);
    await page.locator("#results li", { hasText: title }).first().click();
    await page.click("#wishEnd");
  }
  await wishByTitle("img onerror", HOSTILE_TITLE);
  await wishByTitle("charlie", "Charlie Song");
  await waitFor(async () => (await state(run.base)).queue.length === 3, 10000, "three wishes queued");
  await waitFor(async () => (await page.textContent("#free")).startsWith("Alle Wünsche vergeben"), 10000,
                "no wishes left shown");
  phase.limit = true;
  await wishByTitle("delta", "Delta Song");
  await waitFor(async () => (await page.textContent("#toast")) === "Du hast schon 3 Wünsche offen – warte, bis einer läuft.",
                3000, "the limit text on the fourth wish");
  check((await state(run.base)).queue.length === 3, "the fourth wish was refused");
  phase.limit = false;
  await page.screenshot({ path: path.join(shotDir, "phone-wish-de.png") });

  // The queue shows the hostile title as text and the own wishes as "Du".
  await page.click("#navList");
  await page.waitForFunction((t) => document.getElementById("queue").textContent.includes(t), HOSTILE_TITLE);
  check(await page.evaluate(() => document.querySelectorAll("img[src='x']").length === 0), "no element made from a title");
  check((await page.textContent("#queue")).includes("Gewünscht: Du"), "own wishes marked");
  await page.screenshot({ path: path.join(shotDir, "phone-queue-de.png") });

  // Another guest sees the hostile name as text.
  const other = await openPhone(browser, run.base, run.port, problems, requests);
  await other.page.click("#navList");
  await other.page.waitForFunction((n) => document.getElementById("queue").textContent.includes("Gewünscht: " + n),
                                   "<i>Evil</i> Name");
  check(await other.page.evaluate(() => document.querySelectorAll("#queue i").length === 0), "no element made from a name");
  await other.context.close();

  // Skip: the next track is the first wish; its guest sees that it plays.
  await page.click("#navNow");
  await page.click("#next");
  await waitFor(async () => (await page.textContent("#title")) === "Bravo Song", 5000, "skipped to the wish");
  await waitFor(async () => (await page.textContent("#wishBy")) === "Dein Wunsch läuft", 10000, "own wish playing");
  await page.screenshot({ path: path.join(shotDir, "phone-now-de.png") });

  // The server stops: the page says so within the 3.5-s rule.
  phase.stopped = true;
  await stopPulsoria(run);
  await waitFor(async () => (await page.textContent("#conn")) === "getrennt", 6000, "disconnected after the stop");
  check(problems.length === 0, "no console error, CSP violation or foreign request: " + problems.join(" | "));

  // ======== run 2: English, guests may not skip ========
  phase.stopped = false;
  const run2 = await startPulsoria("en", ["language=2", "remote_guest_skip=0"]);
  const problems2 = [], requests2 = [];
  const phone2 = await openPhone(browser, run2.base, run2.port, problems2, requests2);
  await waitFor(async () => (await phone2.page.textContent("#lock")) === "Skipping only works at the PC today.", 5000,
                "the lock text in English");
  check(await phone2.page.isHidden("#next"), "next hidden for guests");
  check((await phone2.page.textContent("#conn")) === "connected", "connected in English");
  const refused = await fetch(`${run2.base}/api/cmd?k=${KEY}&a=next`, { method: "POST" });
  check(refused.status === 403, "next refused for guests");
  await phone2.page.click("#play");
  await waitFor(async () => (await state(run2.base)).playing === false, 10000, "play still works");
  await phone2.page.screenshot({ path: path.join(shotDir, "phone-now-en.png") });
  await phone2.page.click("#navWish");
  await phone2.page.waitForSelector("#results li");
  await phone2.page.screenshot({ path: path.join(shotDir, "phone-wish-en.png") });
  phase.stopped = true;
  await stopPulsoria(run2);
  check(problems2.length === 0, "English run clean: " + problems2.join(" | "));
} catch (e) {
  failures.push(String(e && e.stack || e));
  console.log("FAIL " + e);
} finally {
  await browser.close();
  fs.rmSync(home, { recursive: true, force: true });
}
console.log(failures.length ? `${failures.length} failure(s)` : "all checks passed");
process.exit(failures.length ? 1 : 0);
