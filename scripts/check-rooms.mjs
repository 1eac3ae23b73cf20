#!/usr/bin/env node
// The rooms' wall, read from the build's compile commands: every include of every target's
// sources and headers must be found on that target's own include path, as the rooms table
// draws it. The compiler lets three things through that this refuses:
//   - a quoted path that climbs ("../shell/game_manager.h"), which the compiler resolves from
//     the including file's own folder;
//   - a header of a room the target does not link, reached that same way (a path beside the
//     file into a room nested in its folder; only a bare name of a file beside it is its own);
//   - SDL and emscripten headers outside their devices (they sit on the system's include path).
// Includes under `#ifdef TB_...` count only when the target defines that switch; every other
// condition is taken as met, so a platform's branch never hides an include.
// It also keeps the rooms small enough to read (checkSizes): no folder of src/ over 3,000
// lines of .h and .cpp of its own, and no file over 600 lines unless its first comment says
// why it runs over the usual length.
//
//   node scripts/check-rooms.mjs BUILD_DIR [SOURCE_DIR]
import fs from "node:fs";
import path from "node:path";

// Where the device libraries' own headers may be named, relative to the source folder.
const systemWalls = [
  {what: "SDL", header: /^SDL2?\/|^SDL(_[a-z]+)?\.h$/, places: ["src/backends/sdl/", "src/app/desktop_main.cpp", "tests/sdl_"]},
  {what: "emscripten", header: /^emscripten(\/|\.h$)/, places: ["src/backends/web/", "src/app/web_main.cpp"]},
];

export function checkRooms(buildDir, sourceDir) {
  buildDir = fs.realpathSync(buildDir);
  sourceDir = fs.realpathSync(sourceDir);
  const roomsDir = path.join(buildDir, "rooms");
  const commands = JSON.parse(fs.readFileSync(path.join(buildDir, "compile_commands.json"), "utf8"));
  const targets = new Map();  // name -> {quote: [dirs], system: [dirs], defines: Set, files: [paths]}
  for (const c of commands) {
    const args = c.arguments ?? splitCommand(c.command);
    const name = targetOf(args);
    if (!name) continue;
    let t = targets.get(name);
    if (!t) targets.set(name, t = {...includePath(args, c.directory), files: []});
    t.files.push(path.resolve(c.directory, c.file));
  }
  // A room's headers are checked in the room's own context, whoever includes them.
  for (const [name, t] of targets) {
    const own = path.join(roomsDir, name);
    if (fs.existsSync(own)) t.files.push(...filesUnder(own));
  }

  const errors = [];
  const seen = new Set();
  const check = (file, name) => {
    const real = fs.realpathSync(file);
    if (!real.startsWith(sourceDir + path.sep)) return;  // the system's and generated headers
    const key = name + "\0" + real;
    if (seen.has(key)) return;
    seen.add(key);
    const where = path.relative(sourceDir, real);
    const t = targets.get(name);
    for (const inc of includesOf(fs.readFileSync(real, "utf8"), t.defines)) {
      const at = `${where}:${inc.line}`;
      if (!inc.quoted) {
        for (const wall of systemWalls)
          if (wall.header.test(inc.path) && !wall.places.some((p) => where.startsWith(p)))
            errors.push(`${at}: <${inc.path}>: ${wall.what} headers belong to their device (${wall.places.join(", ")})`);
        continue;
      }
      if (inc.path.startsWith("/") || inc.path.split("/").some((part) => part === ".." || part === ".")) {
        errors.push(`${at}: "${inc.path}" climbs out of its folder: name the room ("core/world.h")`);
        continue;
      }
      // A bare name beside the file stays in its folder; anything else must be on the path.
      const beside = path.join(path.dirname(real), inc.path);
      const found = resolve(inc.path, t) ?? (!inc.path.includes("/") && fs.existsSync(beside) ? beside : null);
      if (!found) {
        errors.push(`${at}: "${inc.path}" is not on ${name}'s include path: ${name} may not use that room`);
        continue;
      }
      const room = roomOf(found, roomsDir);
      check(found, room && targets.has(room) ? room : name);
    }
  };
  for (const [name, t] of targets) for (const f of t.files) check(f, name);
  return {errors, targets: targets.size, files: new Set([...seen].map((k) => k.split("\0")[1])).size};
}

export const sizeLimits = {folder: 3000, file: 600};

export function checkSizes(sourceDir, limits = sizeLimits) {
  const errors = [];
  const walk = (dir) => {
    let total = 0;
    for (const e of fs.readdirSync(dir, {withFileTypes: true}).sort((a, b) => a.name.localeCompare(b.name))) {
      const p = path.join(dir, e.name);
      if (e.isDirectory()) {
        walk(p);
        continue;
      }
      if (!/\.(h|cpp)$/.test(e.name)) continue;
      const text = fs.readFileSync(p, "utf8");
      const lines = text.split("\n").length - (text.endsWith("\n") ? 1 : 0);
      total += lines;
      if (lines > limits.file && !/\blength\b/i.test(firstComment(text)))
        errors.push(`${path.relative(sourceDir, p)}: ${lines} lines, over ${limits.file}: ` +
                    "split it, or say in its first comment why it runs over the usual length");
    }
    if (total > limits.folder)
      errors.push(`${path.relative(sourceDir, dir)}/: ${total} lines of .h and .cpp, over ${limits.folder}: ` +
                  "make a room of part of it");
  };
  walk(path.join(sourceDir, "src"));
  return errors;
}

// The comment lines a file opens with (after `#pragma once`).
function firstComment(text) {
  const lines = text.split("\n");
  let i = 0;
  while (i < lines.length && (lines[i].trim() === "" || lines[i].startsWith("#pragma"))) ++i;
  const comment = [];
  while (i < lines.length && lines[i].trim().startsWith("//")) comment.push(lines[i++]);
  return comment.join("\n");
}

function targetOf(args) {
  const o = args.indexOf("-o");
  const out = o >= 0 ? args[o + 1] : args.find((a) => a.startsWith("-o"))?.slice(2);
  return out?.match(/CMakeFiles\/([^/]+)\.dir\//)?.[1];
}

function includePath(args, directory) {
  const quote = [], system = [], defines = new Set();
  for (let i = 0; i < args.length; ++i) {
    const a = args[i];
    for (const [flag, list] of [["-iquote", quote], ["-I", quote], ["-isystem", system]]) {
      if (a === flag) list.push(path.resolve(directory, args[++i]));
      else if (a.startsWith(flag) && a.length > flag.length && !(flag === "-I" && a.startsWith("-Iquote")))
        list.push(path.resolve(directory, a.slice(flag.length)));
    }
    if (a.startsWith("-D")) defines.add((a.length > 2 ? a.slice(2) : args[++i]).split("=")[0]);
  }
  return {quote, system, defines};
}

// Quoted includes search the include path only: the including file's own folder is no room.
function resolve(include, t) {
  for (const dir of [...t.quote, ...t.system]) {
    const p = path.join(dir, include);
    if (fs.existsSync(p) && fs.statSync(p).isFile()) return p;
  }
  return null;
}

function roomOf(file, roomsDir) {
  const rel = path.relative(roomsDir, file);
  return rel.startsWith("..") ? null : rel.split(path.sep)[0];
}

function filesUnder(dir) {
  const out = [];
  for (const e of fs.readdirSync(dir, {withFileTypes: true})) {
    const p = path.join(dir, e.name);
    const isDir = e.isDirectory() || (e.isSymbolicLink() && fs.statSync(p).isDirectory());
    if (isDir) out.push(...filesUnder(p));
    else if (/\.(h|hpp|cpp)$/.test(e.name)) out.push(p);
  }
  return out;
}

// The includes the preprocessor would reach, as far as our own build switches decide.
export function includesOf(text, defines) {
  const out = [];
  const open = [];  // per open #if: {decided: one of our switches, counts: its branch counts}
  text.split("\n").forEach((raw, i) => {
    const line = raw.replace(/\/\/.*$/, "").trim();
    let m;
    if ((m = line.match(/^#\s*(ifdef|ifndef)\s+(\w+)/)) ||
        (m = line.match(/^#\s*(if)\s+(!?)\s*defined\s*\(?\s*(\w+)\s*\)?$/))) {
      const macro = m[3] ?? m[2];
      const negate = m[1] === "ifndef" || m[2] === "!";
      const decided = macro.startsWith("TB_");
      open.push({decided, counts: decided ? defines.has(macro) !== negate : true});
    } else if (/^#\s*if/.test(line)) {
      open.push({decided: false, counts: true});
    } else if (/^#\s*(else|elif)/.test(line) && open.length) {
      const top = open[open.length - 1];
      top.counts = top.decided && /^#\s*else/.test(line) ? !top.counts : true;
      top.decided = top.decided && /^#\s*else/.test(line);
    } else if (/^#\s*endif/.test(line)) {
      open.pop();
    } else if ((m = line.match(/^#\s*include\s*(["<])([^">]+)[">]/)) && open.every((o) => o.counts)) {
      out.push({line: i + 1, quoted: m[1] === '"', path: m[2]});
    }
  });
  return out;
}

function splitCommand(command) {
  return command.match(/(?:[^\s"']+|"[^"]*"|'[^']*')+/g).map((a) => a.replace(/^["']|["']$/g, ""));
}

if (import.meta.url === `file://${fs.realpathSync(process.argv[1])}`) {
  const [buildDir, sourceDir = path.join(path.dirname(fs.realpathSync(process.argv[1])), "..")] = process.argv.slice(2);
  if (!buildDir || buildDir === "--help") {
    console.log("usage: node scripts/check-rooms.mjs BUILD_DIR [SOURCE_DIR]\n" +
                "Checks every include of every target in BUILD_DIR/compile_commands.json against the rooms' walls,\n" +
                "and the length of every folder and file under SOURCE_DIR/src.");
    process.exit(buildDir ? 0 : 2);
  }
  const {errors, targets, files} = checkRooms(buildDir, sourceDir);
  const sizes = checkSizes(sourceDir);
  for (const e of [...errors, ...sizes]) console.error(e);
  if (errors.length) console.error(`rooms: ${errors.length} include(s) through the wall`);
  if (sizes.length) console.error(`rooms: ${sizes.length} folder(s) or file(s) too long to read`);
  if (errors.length || sizes.length) process.exit(1);
  console.log(`rooms: ${files} files of ${targets} targets, every include inside its walls; ` +
              `no folder over ${sizeLimits.folder} lines, no file over ${sizeLimits.file} without its reason`);
}
