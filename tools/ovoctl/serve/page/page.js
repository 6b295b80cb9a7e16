"use strict";
// The control page: draws the desktops of the configuration in force, lets
// the person place and set displays, and applies through the same API the
// command line's functions answer.
(() => {
  // The token comes once from the address serve printed; every API call
  // carries it in a header no other site can set.
  const token = new URLSearchParams(location.search).get("token") || "";
  const SNAP = 48;    // desktop pixels within which an edge snaps to another
  const STEP = 10;    // arrow-key step; with Shift, STEP * 10
  const $ = (id) => document.getElementById(id);

  let status = null;    // GET /api/status as it was read
  let plan = [];        // the displays as the page would set them
  let selected = -1;

  async function api(method, path, body) {
    const init = { method, headers: { "X-Ovoctl-Token": token } };
    if (body !== undefined) {
      init.headers["Content-Type"] = "application/json";
      init.body = JSON.stringify(body);
    }
    const response = await fetch(path, init);
    let value = null;
    try { value = await response.json(); } catch (e) { value = { error: "", message: response.statusText }; }
    return { ok: response.ok, status: response.status, value };
  }

  function say(text, bad) {
    const m = $("message");
    m.textContent = text;
    m.className = bad ? "bad" : "";
  }

  function errorText(value) {
    return (value.message || "failed") + (value.error ? " (" + value.error + ")" : "");
  }

  const arrangementOf = (mode) =>
    (mode & 0x1) ? "single" : (mode & (0x4 | 0x20)) ? "clone" : "extend";

  // --- reading -------------------------------------------------------------
  async function load() {
    const got = await api("GET", "/api/status");
    if (!got.ok) { say("Cannot read the displays: " + errorText(got.value), true); return; }
    status = got.value;
    const a = status.adapter || {};
    $("adapter").textContent = [a.name, a.driverVersion && "driver " + a.driverVersion].filter(Boolean).join(" · ");
    const rotations = await api("GET", "/api/rotations");
    const allowed = {};
    for (const d of (rotations.ok && rotations.value.displays) || []) allowed[d.bit] = d.allowedDegrees || [0];
    plan = [];
    for (const path of status.configuration.paths) {
      const ref = "bit=" + path.bit;
      const [modes, scaling] = await Promise.all([api("GET", "/api/modes/" + encodeURIComponent(ref)),
                                                 api("GET", "/api/scaling/" + encodeURIComponent(ref))]);
      const index = (status.displays.find((d) => d.bit === path.bit) || {}).index;
      plan.push({
        ref, index, bit: path.bit, primary: path.primary,
        x: path.position.left, y: path.position.top,
        width: path.width, height: path.height, refresh: path.refreshRate,
        rotation: Number(path.rotationDegrees) || 0,
        scaling: path.scaling,
        modes: modes.ok ? modes.value.modes || [] : [],
        scalings: scaling.ok ? scaling.value.capabilities : 0,
        rotations: allowed[path.bit] || [0],
        original: null,
      });
    }
    for (const p of plan) p.original = JSON.stringify(snapshot(p));
    if (selected >= plan.length) selected = -1;
    draw();
    pickers();
    trace();
  }

  const snapshot = (p) => ({ x: p.x, y: p.y, width: p.width, height: p.height, refresh: p.refresh,
                             rotation: p.rotation, scaling: p.scaling });

  // The desktop a display covers: a turned display swaps its sides.
  function extent(p) {
    const turned = p.rotation === 90 || p.rotation === 270;
    return { x: p.x, y: p.y, w: turned ? p.height : p.width, h: turned ? p.width : p.height };
  }

  function overlaps(i, at) {
    return plan.some((q, j) => {
      if (j === i) return false;
      const b = extent(q);
      return at.x < b.x + b.w && b.x < at.x + at.w && at.y < b.y + b.h && b.y < at.y + at.h;
    });
  }

  // Moves `at` onto the nearest edges of the other displays within SNAP.
  function snap(i, at) {
    let best = { dx: SNAP + 1, dy: SNAP + 1 };
    for (const [j, q] of plan.entries()) {
      if (j === i) continue;
      const b = extent(q);
      for (const dx of [b.x - at.x, b.x + b.w - at.x, b.x - (at.x + at.w), b.x + b.w - (at.x + at.w)]) {
        if (Math.abs(dx) < Math.abs(best.dx)) best.dx = dx;
      }
      for (const dy of [b.y - at.y, b.y + b.h - at.y, b.y - (at.y + at.h), b.y + b.h - (at.y + at.h)]) {
        if (Math.abs(dy) < Math.abs(best.dy)) best.dy = dy;
      }
    }
    return { ...at, x: at.x + (Math.abs(best.dx) <= SNAP ? best.dx : 0), y: at.y + (Math.abs(best.dy) <= SNAP ? best.dy : 0) };
  }

  // --- drawing -------------------------------------------------------------
  const SVG = "http://www.w3.org/2000/svg";
  let view = { x: 0, y: 0, scale: 1 };

  function draw() {
    const svg = $("desktop");
    svg.replaceChildren();
    if (!plan.length) return;
    const boxes = plan.map(extent);
    const left = Math.min(...boxes.map((b) => b.x)), top = Math.min(...boxes.map((b) => b.y));
    const right = Math.max(...boxes.map((b) => b.x + b.w)), bottom = Math.max(...boxes.map((b) => b.y + b.h));
    const margin = Math.max(right - left, bottom - top) * 0.15;
    svg.setAttribute("viewBox", [left - margin, top - margin, right - left + 2 * margin, bottom - top + 2 * margin].join(" "));
    const extend = arrangementOf(status.configuration.operatingMode) === "extend";
    plan.forEach((p, i) => {
      const b = boxes[i];
      const g = document.createElementNS(SVG, "g");
      g.classList.add("display");
      if (p.primary) g.classList.add("primary");
      if (i === selected) g.classList.add("selected");
      if (JSON.stringify(snapshot(p)) !== p.original) g.classList.add("moved");
      g.setAttribute("tabindex", "0");
      g.setAttribute("role", "button");
      g.dataset.index = String(i);
      const label = "Display " + (p.index + 1) + (p.primary ? ", primary" : "") +
        (p.rotation ? ", turned " + p.rotation + "°" : "") + ", " + p.width + " × " + p.height +
        " at " + p.x + ", " + p.y;
      g.setAttribute("aria-label", label);
      const rect = document.createElementNS(SVG, "rect");
      rect.setAttribute("x", b.x); rect.setAttribute("y", b.y);
      rect.setAttribute("width", b.w); rect.setAttribute("height", b.h);
      rect.setAttribute("rx", Math.min(b.w, b.h) * 0.02);
      g.append(rect);
      const size = Math.min(b.w, b.h);
      const lines = [String(p.index + 1), p.width + "×" + p.height];
      if (p.primary) lines.push("★ primary");
      if (p.rotation) lines.push("↻ " + p.rotation + "°");
      lines.forEach((line, k) => {
        const t = document.createElementNS(SVG, "text");
        t.setAttribute("x", b.x + b.w / 2);
        t.setAttribute("y", b.y + b.h / 2 + (k - (lines.length - 1) / 2) * size * 0.14 + (k ? 0 : size * 0.03));
        t.setAttribute("text-anchor", "middle");
        t.setAttribute("font-size", k ? size * 0.09 : size * 0.2);
        t.textContent = line;
        g.append(t);
      });
      if (extend) {
        g.addEventListener("pointerdown", (e) => startDrag(e, i));
      }
      g.addEventListener("focus", () => { selected = i; mark(); });
      g.addEventListener("keydown", (e) => key(e, i));
      svg.append(g);
    });
  }

  function mark() {
    for (const g of $("desktop").querySelectorAll(".display")) g.classList.toggle("selected", Number(g.dataset.index) === selected);
  }

  // Places display i at `at`, snapped; refuses an overlap without asking
  // the service anything.
  function place(i, at) {
    const snapped = snap(i, at);
    if (overlaps(i, snapped)) {
      say("Display " + (plan[i].index + 1) + " would overlap another display: not moved.", true);
      return false;
    }
    plan[i].x = Math.round(snapped.x);
    plan[i].y = Math.round(snapped.y);
    say("");
    return true;
  }

  function toDesktop(svg, e) {
    const point = svg.createSVGPoint();
    point.x = e.clientX; point.y = e.clientY;
    return point.matrixTransform(svg.getScreenCTM().inverse());
  }

  function startDrag(e, i) {
    const svg = $("desktop");
    const g = e.currentTarget;
    const start = toDesktop(svg, e);
    const from = extent(plan[i]);
    selected = i;
    g.focus();
    g.setPointerCapture(e.pointerId);
    const rect = g.querySelector("rect");
    let at = from;
    const move = (m) => {
      const p = toDesktop(svg, m);
      at = snap(i, { ...from, x: from.x + p.x - start.x, y: from.y + p.y - start.y });
      const dx = at.x - from.x, dy = at.y - from.y;
      g.setAttribute("transform", "translate(" + dx + " " + dy + ")");
      rect.style.fill = overlaps(i, at) ? "#f4c7c3" : "";
    };
    const end = () => {
      g.removeEventListener("pointermove", move);
      g.removeEventListener("pointerup", end);
      g.removeEventListener("pointercancel", end);
      place(i, at);
      draw();
      const again = $("desktop").querySelector('[data-index="' + i + '"]');
      if (again) again.focus();
    };
    g.addEventListener("pointermove", move);
    g.addEventListener("pointerup", end);
    g.addEventListener("pointercancel", end);
    e.preventDefault();
  }

  function key(e, i) {
    const moves = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
    if (e.key === "Enter") { e.preventDefault(); apply(); return; }
    if (!moves[e.key]) return;
    e.preventDefault();
    if (arrangementOf(status.configuration.operatingMode) !== "extend") {
      say("Only the displays of an extended desktop can be placed.", true);
      return;
    }
    const step = e.shiftKey ? STEP * 10 : STEP;
    const b = extent(plan[i]);
    // Arrow moves are not snapped back onto the edge they just left.
    const at = { ...b, x: b.x + moves[e.key][0] * step, y: b.y + moves[e.key][1] * step };
    if (overlaps(i, at)) { say("Display " + (plan[i].index + 1) + " would overlap another display: not moved.", true); return; }
    plan[i].x = at.x; plan[i].y = at.y;
    say("");
    draw();
    $("desktop").querySelector('[data-index="' + i + '"]').focus();
  }

  // --- pickers -------------------------------------------------------------
  const SCALINGS = [[1, "centre", "Centred"], [2, "full", "Full screen"], [4, "aspect", "Aspect ratio"]];

  function option(select, value, text, chosen) {
    const o = document.createElement("option");
    o.value = value; o.textContent = text; o.selected = chosen;
    select.append(o);
  }

  function labelled(text, control) {
    const l = document.createElement("label");
    const span = document.createElement("span");
    span.textContent = text;
    l.append(span, control);
    return l;
  }

  function pickers() {
    const box = $("pickers");
    box.replaceChildren();
    plan.forEach((p, i) => {
      const set = document.createElement("fieldset");
      const legend = document.createElement("legend");
      legend.textContent = "Display " + (p.index + 1) + (p.primary ? " (primary)" : "");
      set.append(legend);

      const sizes = [];
      for (const m of p.modes) if (!sizes.some((s) => s[0] === m.width && s[1] === m.height)) sizes.push([m.width, m.height]);
      if (!sizes.some((s) => s[0] === p.width && s[1] === p.height)) sizes.unshift([p.width, p.height]);
      const mode = document.createElement("select");
      mode.id = "mode-" + i;
      for (const [w, h] of sizes) option(mode, w + "x" + h, w + " × " + h, w === p.width && h === p.height);
      const rate = document.createElement("select");
      rate.id = "rate-" + i;
      const rates = () => {
        rate.replaceChildren();
        const list = [...new Set(p.modes.filter((m) => m.width === p.width && m.height === p.height).map((m) => m.refresh))];
        if (!list.includes(p.refresh)) list.unshift(p.refresh);
        for (const r of list.sort((a, b) => b - a)) option(rate, String(r), r + " Hz", r === p.refresh);
      };
      rates();
      mode.addEventListener("change", () => {
        [p.width, p.height] = mode.value.split("x").map(Number);
        const offered = p.modes.filter((m) => m.width === p.width && m.height === p.height).map((m) => m.refresh);
        if (offered.length && !offered.includes(p.refresh)) p.refresh = Math.max(...offered);
        rates();
        draw();
      });
      rate.addEventListener("change", () => { p.refresh = Number(rate.value); draw(); });

      const rotation = document.createElement("select");
      rotation.id = "rotation-" + i;
      for (const d of p.rotations.includes(p.rotation) ? p.rotations : [p.rotation, ...p.rotations]) {
        option(rotation, String(d), d ? d + "°" : "Upright (0°)", d === p.rotation);
      }
      rotation.addEventListener("change", () => { p.rotation = Number(rotation.value); draw(); });

      const scaling = document.createElement("select");
      scaling.id = "scaling-" + i;
      option(scaling, "", "As it is", true);
      for (const [bit, word, text] of SCALINGS) if (p.scalings & bit) option(scaling, word, text, false);
      scaling.addEventListener("change", () => { p.scalingWord = scaling.value || undefined; });

      set.append(labelled("Resolution", mode), labelled("Refresh rate", rate),
                 labelled("Rotation", rotation), labelled("Scaling", scaling));
      box.append(set);
    });
  }

  // --- applying ------------------------------------------------------------
  function request(list, dryRun) {
    const arrangement = arrangementOf(status.configuration.operatingMode);
    // The primary display opens an arrangement, as the command line's does.
    const ordered = [...list].sort((a, b) => (b.primary ? 1 : 0) - (a.primary ? 1 : 0));
    return {
      arrangement, dryRun,
      primary: (ordered.find((p) => p.primary) || ordered[0]).ref,
      displays: ordered.map((p) => {
        const d = { display: p.ref, mode: p.width + "x" + p.height + "@" + p.refresh, rotation: p.rotation };
        if (p.scalingWord) d.scaling = p.scalingWord;
        if (arrangement === "extend") d.position = [p.x, p.y];
        return d;
      }),
    };
  }

  function showVerdict(value, ok) {
    const v = $("verdict");
    v.replaceChildren();
    const p = document.createElement("p");
    p.className = ok ? "good" : "bad";
    p.textContent = ok ? "The driver accepts these settings." : "Not applied: " + errorText(value);
    v.append(p);
    const advice = value.advice && value.advice.paths;
    if (advice && advice.length) {
      const a = document.createElement("p");
      a.textContent = "Driver advice: " + advice.map((x) => x.width + "×" + x.height + " @ " + x.refreshRate + " Hz").join(", ");
      v.append(a);
    }
  }

  let busy = false;
  async function apply() {
    if (busy || !status) return;
    busy = true;
    try {
      const asked = await api("POST", "/api/config", request(plan, true));
      const accepted = asked.ok && asked.value.accepted !== false;
      showVerdict(asked.value, accepted);
      if (!accepted) return;
      const applied = await api("POST", "/api/config", { ...request(plan, false), confirm: true });
      await trace();
      if (!applied.ok) { showVerdict(applied.value, false); return; }
      await waitForKeep(applied.value.pending);
    } finally {
      busy = false;
    }
  }

  // "Keep these display settings?" for the change the server holds: the
  // server reverts it at its deadline whether or not this page is still
  // open, so the countdown shown is the server's.
  let asking = null;
  function waitForKeep(pending) {
    if (asking) return asking;
    const dialog = $("keep");
    asking = new Promise((resolve) => {
      let answered = false;
      const count = (ms) => {
        const left = Math.max(0, Math.ceil(ms / 1000));
        $("keep-count").textContent = "Reverting to the previous settings in " + left + (left === 1 ? " second." : " seconds.");
      };
      count(pending.millisecondsLeft);
      const finish = async (text, bad) => {
        clearInterval(timer);
        $("keep-yes").onclick = $("keep-no").onclick = dialog.oncancel = null;
        dialog.close();
        asking = null;
        // Said once the page shows the settings in force again.
        await load();
        await trace();
        say(text, bad);
        resolve();
      };
      const ended = (last) => {
        if (!last || last.id !== pending.id) return ["The change was answered elsewhere.", false];
        if (last.ended === "kept") return ["Display settings kept.", false];
        if (!last.ok) return ["Could not revert: " + (last.message || "failed"), true];
        return ["Reverted to the previous settings.", false];
      };
      const poll = async () => {
        const got = await api("GET", "/api/pending");
        if (answered || !got.ok) return;
        const now = got.value.pending;
        if (now && now.id === pending.id) { count(now.millisecondsLeft); return; }
        answered = true;
        const [text, bad] = ended(got.value.last);
        finish(text, bad);
      };
      const timer = setInterval(poll, 250);
      const answer = async (path) => {
        if (answered) return;
        answered = true;
        const got = await api("POST", path, { id: pending.id });
        if (got.ok) {
          finish(path === "/api/keep" ? "Display settings kept." : "Reverted to the previous settings.", false);
        } else {
          // Too late: the server answered first (its deadline passed).
          const state = await api("GET", "/api/pending");
          const [text, bad] = state.ok ? ended(state.value.last) : [errorText(got.value), true];
          finish(text, bad);
        }
      };
      $("keep-yes").onclick = () => answer("/api/keep");
      $("keep-no").onclick = () => answer("/api/revert");
      dialog.oncancel = (e) => { e.preventDefault(); answer("/api/revert"); };
      dialog.showModal();
      $("keep-no").focus();
    });
    return asking;
  }

  async function trace() {
    const got = await api("GET", "/api/trace");
    if (!got.ok || !got.value.request) return;
    $("trace").textContent = got.value.request + (got.value.ok ? "" : " (refused)") + ": " + got.value.calls.length + " calls\n" +
      (got.value.text || []).join("\n");
  }

  // A change made before this page was (re)loaded may still wait.
  async function resume() {
    const got = await api("GET", "/api/pending");
    if (got.ok && got.value.pending) await waitForKeep(got.value.pending);
  }

  $("apply").addEventListener("click", apply);
  $("undo").addEventListener("click", () => { say(""); load(); });
  load().then(resume).catch((e) => say("The page failed: " + e, true));
})();
