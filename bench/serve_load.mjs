// Load on ovoctl serve: concurrent clients mixing reads and changes over the
// loopback beside a loop of ovoctl commands on the same saved state, bounded
// in time and in count. Reports requests per second, the median and 99th
// percentile latency and the failures (there must be none), then checks that
// the state is whole: the API and the command line show the same
// configuration and profile list, and every profile either side was told it
// saved is there.
//
// Usage: node bench/serve_load.mjs PATH_TO_OVOCTL [--seconds N] [--clients N] [--max-requests N]
// Exit status: 0 when nothing failed and the state is whole, 1 otherwise.
import { spawn, execFile } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import http from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";

const argv = process.argv.slice(2);
const ovoctl = argv[0];
const option = (name, fallback) => {
  const at = argv.indexOf(name);
  return at > 0 ? Number(argv[at + 1]) : fallback;
};
const seconds = option("--seconds", 5);
const clients = option("--clients", 8);
const maxRequests = option("--max-requests", 20000);
if (!ovoctl || !(seconds > 0 && seconds <= 120) || !(clients >= 1 && clients <= 64)) {
  console.error("usage: node serve_load.mjs PATH_TO_OVOCTL [--seconds 1..120] [--clients 1..64] [--max-requests N]");
  process.exit(2);
}

const state = mkdtempSync(join(tmpdir(), "ovoctl-load-"));
const env = { ...process.env, OVOCTL_STATE_DIR: state };
const run = promisify(execFile);
const ovo = (...args) => run(ovoctl, args, { env, encoding: "utf8" });

await ovo("--machine", "default", "--reset", "status");
const server = spawn(ovoctl, ["serve", "--port", "0"], { env, stdio: ["ignore", "pipe", "pipe"] });
// A request that finds an ovoctl at work waits for it, and says so here.
let serverSaid = "";
server.stderr.on("data", (d) => { serverSaid += d; });
const address = await new Promise((resolve, reject) => {
  let out = "";
  server.stdout.on("data", (d) => {
    out += d;
    const m = out.match(/http:\/\/127\.0\.0\.1:(\d+)\/\?token=([0-9a-f]+)/);
    if (m) resolve({ port: Number(m[1]), token: m[2] });
  });
  server.on("exit", () => reject(new Error("serve ended: " + out)));
  setTimeout(() => reject(new Error("serve printed no address")), 10000);
});

const agent = new http.Agent({ keepAlive: true, maxSockets: clients });
function request(method, path, body) {
  return new Promise((resolve, reject) => {
    const data = body === undefined ? undefined : JSON.stringify(body);
    const headers = { "X-Ovoctl-Token": address.token, Host: "127.0.0.1:" + address.port };
    if (data !== undefined) {
      headers["Content-Type"] = "application/json";
      headers["Content-Length"] = Buffer.byteLength(data);
    }
    const r = http.request({ host: "127.0.0.1", port: address.port, method, path, headers, agent }, (response) => {
      let text = "";
      response.setEncoding("utf8");
      response.on("data", (d) => { text += d; });
      response.on("end", () => {
        let value = null;
        try { value = JSON.parse(text); } catch (e) { value = null; }
        resolve({ status: response.statusCode, value, text });
      });
    });
    r.on("error", reject);
    if (data !== undefined) r.write(data);
    r.end();
  });
}

// The mix: mostly reads, a change in six, a profile kept now and then.
const place = (left) => ({
  arrangement: "extend", primary: 0,
  displays: [{ display: 0, position: [0, 0] }, { display: 1, position: left ? [-1280, 0] : [1920, 0] }],
});
const saved = new Set();
const mix = [
  [30, () => ["GET", "/api/status"]],
  [15, () => ["GET", "/api/layout"]],
  [10, () => ["GET", "/api/modes/1"]],
  [10, () => ["GET", "/api/pending"]],
  [8, () => ["GET", "/api/profile"]],
  [10, () => ["POST", "/api/validate", { displays: [{ display: 0 }, { display: 1 }] }]],
  [12, (k, i) => ["POST", "/api/config", place((k + i) % 2 === 0)]],
  [5, () => ["POST", "/api/config", { ...place(false), dryRun: true }]],
];
const totalWeight = mix.reduce((s, [w]) => s + w, 0);
let seed = 12345;
const random = () => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648; };
function pick(k, i) {
  if (i % 20 === 7) return ["POST", "/api/profile/save", { name: "load-" + k + "-" + i }];
  let x = random() * totalWeight;
  for (const [w, make] of mix) { if ((x -= w) < 0) return make(k, i); }
  return mix[0][1](k, i);
}

const latencies = [];
const failures = [];
let sent = 0;
const started = process.hrtime.bigint();
const until = Date.now() + seconds * 1000;
const going = () => Date.now() < until && sent < maxRequests;

async function client(k) {
  for (let i = 0; going(); i += 1) {
    const [method, path, body] = pick(k, i);
    sent += 1;
    const t0 = process.hrtime.bigint();
    let got;
    try {
      got = await request(method, path, body);
    } catch (e) {
      failures.push(method + " " + path + ": " + e.message);
      continue;
    }
    latencies.push(Number(process.hrtime.bigint() - t0) / 1e6);
    if (got.status !== 200 || got.value === null) {
      failures.push(method + " " + path + ": " + got.status + " " + got.text.slice(0, 200));
    } else if (path === "/api/profile/save") {
      saved.add(body.name);
    }
  }
}

// Beside the clients: ovoctl itself, one command after another.
let commands = 0;
async function commandLine() {
  for (let i = 0; going(); i += 1) {
    const args = [["status", "--json"],
                  ["config", "set", "--extend", "0", "1", "--pos", i % 4 === 1 ? "1=-1280,0" : "1=1920,0"],
                  ["profile", "save", "cli-" + i],
                  ["layout", "--json"]][i % 4];
    try {
      await ovo(...args);
      commands += 1;
      if (args[1] === "save") saved.add(args[2]);
    } catch (e) {
      failures.push("ovoctl " + args.join(" ") + ": exit " + e.code + " " + String(e.stderr).slice(0, 200));
    }
  }
}

await Promise.all([...Array.from({ length: clients }, (_, k) => client(k)), commandLine()]);
const elapsed = Number(process.hrtime.bigint() - started) / 1e9;

// The state afterwards, from both sides.
const problems = [];
const apiStatus = await request("GET", "/api/status");
const cliStatus = JSON.parse((await ovo("status", "--json")).stdout);
if (JSON.stringify(apiStatus.value) !== JSON.stringify(cliStatus)) problems.push("the API and ovoctl status differ");
const left = cliStatus.configuration.paths.find((p) => p.bit === "0x00000002").position.left;
if (left !== -1280 && left !== 1920) problems.push("display 2 is at " + left + ", a place nobody asked for");
const apiProfiles = await request("GET", "/api/profile");
const cliProfiles = JSON.parse((await ovo("profile", "list", "--json")).stdout);
if (JSON.stringify(apiProfiles.value) !== JSON.stringify(cliProfiles)) problems.push("the API and ovoctl profile list differ");
const listed = new Set(cliProfiles.profiles.map((p) => p.name));
const lost = [...saved].filter((name) => !listed.has(name));
if (lost.length) problems.push(lost.length + " saved profiles lost: " + lost.slice(0, 5).join(", "));

server.kill("SIGTERM");
await new Promise((resolve) => server.on("exit", resolve));
agent.destroy();
rmSync(state, { recursive: true, force: true });

const lockWaits = (serverSaid.match(/another ovoctl is working/g) || []).length;
const serverErrors = serverSaid.replace(/^.*another ovoctl is working.*\n?/gm, "");
latencies.sort((a, b) => a - b);
const at = (q) => latencies.length ? latencies[Math.min(latencies.length - 1, Math.floor(q * latencies.length))] : 0;
console.log("serve load: " + clients + " clients and an ovoctl loop for " + elapsed.toFixed(1) + " s");
console.log("  requests   " + latencies.length + " answered (" + (latencies.length / elapsed).toFixed(0) + "/s), " +
            commands + " ovoctl commands beside them; " + lockWaits + " requests waited for one");
console.log("  latency    p50 " + at(0.5).toFixed(1) + " ms, p99 " + at(0.99).toFixed(1) + " ms, max " +
            (latencies.length ? latencies[latencies.length - 1] : 0).toFixed(1) + " ms");
console.log("  failures   " + failures.length);
for (const f of failures.slice(0, 10)) console.log("    " + f);
if (serverErrors.trim()) console.log("  serve said " + serverErrors.trim().slice(0, 400));
console.log("  state      " + (problems.length ? problems.join("; ") : "whole: API and ovoctl agree, " + saved.size +
            " saved profiles all listed"));
process.exit(failures.length || problems.length ? 1 : 0);
