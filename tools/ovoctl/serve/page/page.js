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
  let arrangements = [];  // what the driver's arrangement list offers, one entry per set of displays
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
    const [rotations, listed] = await Promise.all([api("GET", "/api/rotations"), api("GET", "/api/arrangements")]);
    arrangements = [];
    for (const a of (listed.ok && listed.value.arrangements) || []) {
      const kind = a.name === "extended" ? "extend" : a.name;
      const bits = [...a.masks].sort();
      if (!arrangements.some((b) => b.kind === kind && b.bits.join() === bits.join())) arrangements.push({ kind, bits });
    }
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
        custom: scaling.ok && scaling.value.customWidth ? [scaling.value.customWidth, scaling.value.customHeight]
                                                         : [path.width, path.height],
        rotations: allowed[path.bit] || [0],
        original: null,
      });
    }
    for (const p of plan) p.original = JSON.stringify(snapshot(p));
    if (selected >= plan.length) selected = -1;
    draw();
    switcher();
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
    const kind = arrangementOf(status.configuration.operatingMode);
    // A clone is one desktop on every display of it, drawn as one box, as
    // the operating system draws it; a single arrangement has only its
    // display in the configuration.
    const shown = kind === "clone" ? plan.slice(0, 1) : plan;
    const boxes = shown.map(extent);
    const left = Math.min(...boxes.map((b) => b.x)), top = Math.min(...boxes.map((b) => b.y));
    const right = Math.max(...boxes.map((b) => b.x + b.w)), bottom = Math.max(...boxes.map((b) => b.y + b.h));
    const margin = Math.max(right - left, bottom - top) * 0.15;
    svg.setAttribute("viewBox", [left - margin, top - margin, right - left + 2 * margin, bottom - top + 2 * margin].join(" "));
    const extend = kind === "extend";
    $("arrange-help").textContent = extend
      ? "Drag a display to place it, or select it with Tab and move it with the arrow keys (Shift: in larger steps). Enter applies."
      : kind === "clone" ? "The displays show one desktop. Choose Extend above to place them side by side."
                         : "One display is on. Choose another arrangement above to use the others.";
    shown.forEach((p, i) => {
      const b = boxes[i];
      const g = document.createElementNS(SVG, "g");
      g.classList.add("display");
      if (p.primary) g.classList.add("primary");
      if (i === selected) g.classList.add("selected");
      if (JSON.stringify(snapshot(p)) !== p.original) g.classList.add("moved");
      g.setAttribute("tabindex", "0");
      g.setAttribute("role", "button");
      g.dataset.index = String(i);
      const names = kind === "clone" ? plan.map((q) => q.index + 1) : [p.index + 1];
      const label = (names.length > 1 ? "Displays " + names.join(" and ") + ", duplicated" : "Display " + names[0]) +
        (p.primary ? ", primary" : "") +
        (p.rotation ? ", turned " + p.rotation + "°" : "") + ", " + p.width + " × " + p.height +
        " at " + p.x + ", " + p.y;
      g.setAttribute("aria-label", label);
      const rect = document.createElementNS(SVG, "rect");
      rect.setAttribute("x", b.x); rect.setAttribute("y", b.y);
      rect.setAttribute("width", b.w); rect.setAttribute("height", b.h);
      rect.setAttribute("rx", Math.min(b.w, b.h) * 0.02);
      g.append(rect);
      const size = Math.min(b.w, b.h);
      const lines = [names.join(" | "), p.width + "×" + p.height];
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
      } else {
        g.classList.add("fixed");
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
      say("Only the displays of an extended desktop can be placed; choose Extend above to place them.", true);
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

  // --- arrangement switch --------------------------------------------------
  const numberOf = (bit) => ((status.displays.find((d) => d.bit === bit) || {}).index ?? -1) + 1;
  function arrangementText(a) {
    const names = a.bits.map(numberOf).join(" and ");
    return a.kind === "extend" ? "Extend: " + names : a.kind === "clone" ? "Duplicate: " + names : "Only on " + names;
  }

  // The arrangements the driver lists, the one in force chosen; picking
  // another applies it at once (after the driver's verdict) and asks to keep it.
  function switcher() {
    const select = $("arrangement");
    select.replaceChildren();
    const kind = arrangementOf(status.configuration.operatingMode);
    const bits = status.configuration.paths.map((p) => p.bit).sort().join();
    let found = false;
    for (const [k, a] of arrangements.entries()) {
      const now = a.kind === kind && a.bits.join() === bits;
      found = found || now;
      option(select, String(k), arrangementText(a), now);
    }
    if (!found) option(select, "", "As it is (" + status.configuration.operatingModeName + ")", true);
    select.disabled = arrangements.length < 2;
  }

  async function switchTo(a) {
    const primary = plan.find((p) => p.primary && a.bits.includes(p.bit));
    const bits = primary ? [primary.bit, ...a.bits.filter((b) => b !== primary.bit)] : a.bits;
    const body = { arrangement: a.kind, primary: "bit=" + bits[0], displays: bits.map((b) => ({ display: "bit=" + b })) };
    await applyBody(body);
  }

  // --- pickers -------------------------------------------------------------
  const SCALINGS = [[1, "centre", "Centred"], [2, "full", "Full screen"], [4, "aspect", "Aspect ratio"], [8, "custom", "Custom size"]];

  // In a clone every display shows one mode: the modes they all offer.
  function modesOf(p) {
    if (arrangementOf(status.configuration.operatingMode) !== "clone") return p.modes;
    return p.modes.filter((m) => plan.every((q) => q.modes.some((n) => n.width === m.width && n.height === m.height && n.refresh === m.refresh)));
  }

  function option(select, value, text, chosen) {
    const o = document.createElement("option");
    o.value = value; o.textContent = text; o.selected = chosen;
    select.append(o);
  }

  // A control with its name; a form (its own button inside) goes in a row
  // named by aria-label instead, since a label holds no form.
  function labelled(text, control) {
    const l = document.createElement(control.tagName === "FORM" ? "div" : "label");
    l.className = "row";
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
      legend.textContent = "Display " + (p.index + 1) + (p.primary ? " (primary)" : "") +
        (arrangementOf(status.configuration.operatingMode) === "clone" ? ", duplicated" : "");
      set.append(legend);

      const clone = arrangementOf(status.configuration.operatingMode) === "clone";
      const modes = modesOf(p);
      const sizes = [];
      for (const m of modes) if (!sizes.some((s) => s[0] === m.width && s[1] === m.height)) sizes.push([m.width, m.height]);
      if (!sizes.some((s) => s[0] === p.width && s[1] === p.height)) sizes.unshift([p.width, p.height]);
      const mode = document.createElement("select");
      mode.id = "mode-" + i;
      for (const [w, h] of sizes) option(mode, w + "x" + h, w + " × " + h, w === p.width && h === p.height);
      const rate = document.createElement("select");
      rate.id = "rate-" + i;
      const rates = () => {
        rate.replaceChildren();
        const list = [...new Set(modes.filter((m) => m.width === p.width && m.height === p.height).map((m) => m.refresh))];
        if (!list.includes(p.refresh)) list.unshift(p.refresh);
        for (const r of list.sort((a, b) => b - a)) option(rate, String(r), r + " Hz", r === p.refresh);
      };
      rates();
      // A clone's displays change mode together.
      const together = () => { if (clone) for (const q of plan) [q.width, q.height, q.refresh] = [p.width, p.height, p.refresh]; };
      mode.addEventListener("change", () => {
        [p.width, p.height] = mode.value.split("x").map(Number);
        const offered = modes.filter((m) => m.width === p.width && m.height === p.height).map((m) => m.refresh);
        if (offered.length && !offered.includes(p.refresh)) p.refresh = Math.max(...offered);
        together();
        rates();
        if (clone) { pickers(); $("mode-" + i).focus(); }
        draw();
      });
      rate.addEventListener("change", () => { p.refresh = Number(rate.value); together(); if (clone) pickers(); draw(); });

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
      // A custom size: the picture's size, scaled onto the display.
      const custom = document.createElement("span");
      custom.className = "custom-size";
      const side = (n, name) => {
        const input = document.createElement("input");
        input.type = "number"; input.min = "1"; input.max = "65535"; input.value = String(p.custom[n]);
        input.id = "custom-" + name + "-" + i;
        input.setAttribute("aria-label", "Custom " + name);
        input.addEventListener("input", () => { p.custom[n] = Number(input.value); chosen(); });
        return input;
      };
      const times = document.createElement("span");
      times.textContent = " × ";
      custom.append(side(0, "width"), times, side(1, "height"));
      const chosen = () => {
        custom.hidden = scaling.value !== "custom";
        const fits = p.custom.every((n) => Number.isInteger(n) && n >= 1 && n <= 65535);
        for (const input of custom.querySelectorAll("input")) input.setCustomValidity(fits ? "" : "1 to 65535");
        // An unfinished size keeps the scaling as it is.
        p.scalingWord = scaling.value === "custom" ? (fits ? "custom:" + p.custom[0] + "x" + p.custom[1] : undefined)
                                                   : scaling.value || undefined;
      };
      scaling.addEventListener("change", chosen);
      chosen();

      set.append(labelled("Resolution", mode), labelled("Refresh rate", rate),
                 labelled("Rotation", rotation), labelled("Scaling", scaling), labelled("", custom));
      box.append(set);
    });
  }

  // --- applying ------------------------------------------------------------
  function request(list, dryRun) {
    const arrangement = arrangementOf(status.configuration.operatingMode);
    if (arrangement === "single") list = list.slice(0, 1);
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
  const apply = () => applyBody(request(plan, false));

  // The driver's verdict first; then the apply, which waits for Keep.
  async function applyBody(body) {
    if (busy || !status) return;
    busy = true;
    try {
      const asked = await api("POST", "/api/config", { ...body, dryRun: true });
      const accepted = asked.ok && asked.value.accepted !== false;
      showVerdict(asked.value, accepted);
      if (!accepted) { switcher(); return; }
      const applied = await api("POST", "/api/config", { ...body, confirm: true });
      await trace();
      if (!applied.ok) { showVerdict(applied.value, false); switcher(); return; }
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
        await monitors();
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

  // --- profiles ------------------------------------------------------------
  // Kept arrangements (and media settings): saved from the displays as they
  // are, applied after the driver's verdict, renamed and deleted.
  function button(text, onclick, cls) {
    const b = document.createElement("button");
    b.type = "button"; b.textContent = text; b.onclick = onclick;
    if (cls) b.className = cls;
    return b;
  }

  function profileSay(text, bad) {
    const m = $("profile-message");
    m.textContent = text;
    m.className = bad ? "bad" : "";
  }

  async function profiles() {
    const got = await api("GET", "/api/profile");
    const body = $("profile-list");
    body.replaceChildren();
    if (!got.ok) { profileSay("Cannot list the profiles: " + errorText(got.value), true); return; }
    const list = got.value.profiles || [];
    $("profile-none").hidden = list.length > 0;
    for (const p of list) {
      const row = document.createElement("tr");
      const name = document.createElement("td");
      name.textContent = p.name;
      const kind = document.createElement("td");
      kind.textContent = p.kind + (p.scope === "system" ? " (system)" : "");
      const acts = document.createElement("td");
      acts.className = "actions";
      const target = { name: p.name, media: p.kind === "media", system: p.scope === "system" };
      acts.append(button("Apply", () => applyProfile(target)));
      if (p.scope !== "system") {
        acts.append(button("Rename", () => renameRow(row, name, target)));
        const del = button("Delete", async () => {
          // A second press within a few seconds deletes.
          if (del.dataset.armed !== "1") {
            del.dataset.armed = "1"; del.textContent = "Delete " + p.name + "?";
            setTimeout(() => { if (del.isConnected) { del.dataset.armed = ""; del.textContent = "Delete"; } }, 4000);
            return;
          }
          const done = await api("POST", "/api/profile/delete", { name: p.name, media: target.media });
          profileSay(done.ok ? "Deleted " + p.name + "." : "Not deleted: " + errorText(done.value), !done.ok);
          await profiles();
          await trace();
        }, "quiet");
        acts.append(del);
      }
      row.append(name, kind, acts);
      body.append(row);
    }
  }

  function renameRow(row, cell, target) {
    const input = document.createElement("input");
    input.value = target.name; input.setAttribute("aria-label", "New name for " + target.name);
    input.maxLength = 128;
    cell.replaceChildren(input);
    input.focus(); input.select();
    input.addEventListener("keydown", async (e) => {
      if (e.key === "Escape") { e.preventDefault(); await profiles(); return; }
      if (e.key !== "Enter") return;
      e.preventDefault();
      const done = await api("POST", "/api/profile/rename", { name: target.name, newName: input.value, media: target.media });
      profileSay(done.ok ? "Renamed " + target.name + " to " + input.value + "." : "Not renamed: " + errorText(done.value), !done.ok);
      await profiles();
      await trace();
    });
  }

  async function applyProfile(target) {
    if (busy) return;
    const base = { name: target.name, media: target.media, system: target.system };
    const asked = await api("POST", "/api/profile/apply", { ...base, dryRun: true });
    if (!asked.ok) { profileSay("Cannot read " + target.name + ": " + errorText(asked.value), true); return; }
    if (!target.media && asked.value.applicable === false) {
      profileSay("The driver rejects " + target.name + " for the displays as they are: not applied.", true);
      return;
    }
    profileSay("The driver accepts " + target.name + ".", false);
    busy = true;
    try {
      const applied = await api("POST", "/api/profile/apply", target.media ? base : { ...base, confirm: true });
      await trace();
      if (!applied.ok) { profileSay("Not applied: " + errorText(applied.value), true); return; }
      if (applied.value.pending) await waitForKeep(applied.value.pending);
      else profileSay("Applied " + target.name + ".", false);
    } finally {
      busy = false;
    }
  }

  $("profile-save").addEventListener("submit", async (e) => {
    e.preventDefault();
    const name = $("profile-name").value.trim();
    if (!name) { profileSay("Give the profile a name.", true); return; }
    const media = $("profile-media").checked;
    const done = await api("POST", "/api/profile/save", { name, media });
    profileSay(done.ok ? "Saved " + (media ? "the media settings" : "the displays") + " as " + name + "."
                       : "Not saved: " + errorText(done.value), !done.ok);
    if (done.ok) $("profile-name").value = "";
    await profiles();
    await trace();
  });

  // --- monitors ------------------------------------------------------------
  // Per display: its monitor's brightness and contrast over DDC/CI, its
  // gamma and the driver's colour option.
  let monitorsRun = 0;
  async function monitors() {
    // Shown whole once read; a newer reading wins over one still going.
    const run = ++monitorsRun;
    const sets = [];
    for (const d of status.displays.filter((x) => x.active)) {
      const ref = encodeURIComponent("bit=" + d.bit);
      const set = document.createElement("fieldset");
      const legend = document.createElement("legend");
      legend.textContent = "Display " + (d.index + 1) + " monitor";
      set.append(legend);
      const note = document.createElement("p");
      note.className = "muted";
      note.setAttribute("role", "status");
      for (const vcp of ["brightness", "contrast"]) {
        const got = await api("GET", "/api/ddc/" + ref + "?vcp=" + vcp);
        const range = document.createElement("input");
        range.type = "range"; range.id = vcp + "-" + d.index; range.min = "0";
        const shown = document.createElement("output");
        if (got.ok) {
          range.max = String(got.value.maximum); range.value = String(got.value.current);
          shown.textContent = String(got.value.current);
        } else {
          range.disabled = true; shown.textContent = "not answered";
        }
        range.addEventListener("input", () => { shown.textContent = range.value; });
        range.addEventListener("change", async () => {
          const done = await api("POST", "/api/ddc/" + ref, { vcp, value: Number(range.value) });
          note.textContent = done.ok ? vcp[0].toUpperCase() + vcp.slice(1) + " set to " + range.value + "." : "Not set: " + errorText(done.value);
          note.className = done.ok ? "muted" : "bad";
          await trace();
        });
        const wrap = document.createElement("span");
        wrap.className = "range";
        wrap.append(range, shown);
        set.append(labelled(vcp === "brightness" ? "Brightness" : "Contrast", wrap));
      }
      const gamma = await api("GET", "/api/gamma/" + ref);
      const gammaForm = document.createElement("form");
      gammaForm.className = "inline";
      const gammaInput = document.createElement("input");
      gammaInput.id = "gamma-" + d.index; gammaInput.size = 14;
      gammaInput.setAttribute("aria-label", "Gamma of display " + (d.index + 1) + ", R:G:B");
      gammaInput.pattern = "[0-9]{1,2}(\\.[0-9]{1,3})?(:[0-9]{1,2}(\\.[0-9]{1,3})?){0,2}";
      if (gamma.ok) {
        const g = gamma.value.gamma;
        gammaInput.value = [g.red, g.green, g.blue].map((v) => Number(v).toFixed(2)).join(":");
      }
      gammaForm.append(gammaInput, button("Set", null));
      gammaForm.lastChild.type = "submit";
      gammaForm.addEventListener("submit", async (e) => {
        e.preventDefault();
        const done = await api("POST", "/api/gamma/" + ref, { gamma: gammaInput.value });
        if (done.ok) {
          const g = done.value.gamma;
          gammaInput.value = [g.red, g.green, g.blue].map((v) => Number(v).toFixed(2)).join(":");
        }
        note.textContent = done.ok ? "Gamma set to " + gammaInput.value + "." : "Not set: " + errorText(done.value);
        note.className = done.ok ? "muted" : "bad";
        await trace();
      });
      set.append(labelled("Gamma (R:G:B)", gammaForm));
      const colour = await api("GET", "/api/colour/" + ref);
      const colourForm = document.createElement("form");
      colourForm.className = "inline";
      const optionInput = document.createElement("input");
      optionInput.type = "number"; optionInput.min = "0"; optionInput.max = "255"; optionInput.id = "colour-option-" + d.index;
      optionInput.setAttribute("aria-label", "Colour option of display " + (d.index + 1));
      if (colour.ok) optionInput.value = String(colour.value.option);
      colourForm.append(optionInput, button("Set", null));
      colourForm.lastChild.type = "submit";
      colourForm.addEventListener("submit", async (e) => {
        e.preventDefault();
        const done = await api("POST", "/api/colour/" + ref, { option: Number(optionInput.value) });
        note.textContent = done.ok ? "Colour option set to " + done.value.option + "." : "Not set: " + errorText(done.value);
        note.className = done.ok ? "muted" : "bad";
        await trace();
      });
      set.append(labelled("Colour option", colourForm), note);
      sets.push(set);
    }
    if (run === monitorsRun) $("monitors").replaceChildren(...sets);
  }

  // A change made before this page was (re)loaded may still wait.
  async function resume() {
    const got = await api("GET", "/api/pending");
    if (got.ok && got.value.pending) await waitForKeep(got.value.pending);
  }

  $("arrangement").addEventListener("change", () => {
    const a = arrangements[Number($("arrangement").value)];
    if (a) switchTo(a);
  });
  $("apply").addEventListener("click", apply);
  $("undo").addEventListener("click", () => { say(""); load(); });
  load().then(resume).then(() => Promise.all([profiles(), monitors()])).catch((e) => say("The page failed: " + e, true));
})();
