// The rooms' wall check itself (scripts/check-rooms.mjs), on a two-room tree of its own: a
// deliberate bad include of each kind is refused with its reason, and the clean tree passes.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import test from "node:test";

import {checkRooms, checkSizes} from "../scripts/check-rooms.mjs";

// src/low (tb_low) and src/high (tb_high, which links low), built as the CMake rooms are:
// each target's include folder holds links to its own and its rooms' sources.
function tree(files) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "rooms-check-"));
  const base = {
    "src/low/low.h": "#pragma once\n#include <vector>\n",
    "src/low/low.cpp": '#include "low/low.h"\n',
    "src/high/high.h": '#pragma once\n#include "low/low.h"\n',
    "src/high/high.cpp": '#include "high/high.h"\n',
    "src/backends/sdl/device.cpp": "#include <SDL.h>\n",
  };
  for (const [name, text] of Object.entries({...base, ...files})) {
    fs.mkdirSync(path.join(root, path.dirname(name)), {recursive: true});
    fs.writeFileSync(path.join(root, name), text);
  }
  const build = path.join(root, "build");
  const link = (target, room) => {
    const at = path.join(build, "rooms", target, room);
    fs.mkdirSync(path.dirname(at), {recursive: true});
    fs.symlinkSync(path.join(root, "src", room), at);
  };
  link("tb_low", "low");
  link("tb_high", "high");
  link("tb_sdl", "backends/sdl");
  const command = (target, file, rooms, defines = "") => ({
    directory: build,
    file: path.join(root, file),
    command: `c++ ${defines} ${rooms.map((r) => `-I${build}/rooms/${r}`).join(" ")} ` +
             `-o CMakeFiles/${target}.dir/${file}.o -c ${path.join(root, file)}`,
  });
  fs.writeFileSync(path.join(build, "compile_commands.json"), JSON.stringify([
    command("tb_low", "src/low/low.cpp", ["tb_low"], "-DTB_ON"),
    command("tb_high", "src/high/high.cpp", ["tb_high", "tb_low"]),
    command("tb_sdl", "src/backends/sdl/device.cpp", ["tb_sdl", "tb_low"]),
  ]));
  return {root, build};
}

function errorsOf(files) {
  const {root, build} = tree(files);
  try {
    return checkRooms(build, root).errors;
  } finally {
    fs.rmSync(root, {recursive: true, force: true});
  }
}

test("the clean tree passes, a bare name beside the file included", () => {
  assert.deepEqual(errorsOf({"src/low/low.cpp": '#include "low/low.h"\n#include "low.h"\n'}), []);
});

test("each kind of bad include is refused with where and why", () => {
  const cases = [
    ["climbing out of the folder", {"src/low/low.cpp": '#include "../high/high.h"\n'},
     'src/low/low.cpp:1: "../high/high.h" climbs out of its folder'],
    ["a room the target does not link", {"src/low/low.cpp": '#include "low/low.h"\n#include "high/high.h"\n'},
     `src/low/low.cpp:2: "high/high.h" is not on tb_low's include path`],
    ["a bad include in a header that no source of its room includes",
     {"src/low/extra.h": '#pragma once\n#include "high/high.h"\n'},
     `src/low/extra.h:2: "high/high.h" is not on tb_low's include path`],
    ["a header checked as its own room's, not as the includer's",
     {"src/low/low.h": '#pragma once\n#include "high/high.h"\n'},
     `src/low/low.h:2: "high/high.h" is not on tb_low's include path`],
    ["SDL outside the desktop device", {"src/high/high.cpp": "#include <SDL.h>\n"},
     "src/high/high.cpp:1: <SDL.h>: SDL headers belong to their device"],
    ["SDL by its folder name", {"src/low/low.cpp": "#include <SDL2/SDL_image.h>\n"},
     "src/low/low.cpp:1: <SDL2/SDL_image.h>: SDL headers belong to their device"],
    ["emscripten outside the web device", {"src/low/low.cpp": "#include <emscripten/html5.h>\n"},
     "src/low/low.cpp:1: <emscripten/html5.h>: emscripten headers belong to their device"],
    ["a switch the target builds with", {"src/low/low.cpp": '#ifdef TB_ON\n#include "high/high.h"\n#endif\n'},
     `src/low/low.cpp:2: "high/high.h" is not on tb_low's include path`],
    ["a platform's branch is never skipped", {"src/low/low.cpp": '#ifdef __ANDROID__\n#else\n#include "../x.h"\n#endif\n'},
     'src/low/low.cpp:3: "../x.h" climbs out of its folder'],
  ];
  for (const [what, files, expected] of cases) {
    const errors = errorsOf(files);
    assert.equal(errors.length, 1, `${what}: ${errors.join("; ")}`);
    assert.ok(errors[0].startsWith(expected), `${what}: ${errors[0]}`);
  }
});

test("a switch the target does not build with hides its includes", () => {
  assert.deepEqual(errorsOf({"src/low/low.cpp": '#ifdef TB_OFF\n#include "high/high.h"\n#endif\n'}), []);
  assert.deepEqual(errorsOf({"src/low/low.cpp": '#ifndef TB_ON\n#include "high/high.h"\n#else\n#include "low/low.h"\n#endif\n'}), []);
});

test("a folder or a file too long to read is named, a long file with its reason is not", () => {
  const lines = (n, first = "") => first + "int x;\n".repeat(n - (first ? first.split("\n").length - 1 : 0));
  const limits = {folder: 20, file: 8};
  const cases = [
    ["folders and files within their lengths", {"src/low/a.cpp": lines(8), "src/low/a.h": lines(8)}, []],
    ["a folder over, counting its .h and .cpp", {"src/low/a.cpp": lines(8), "src/low/a.h": lines(8),
      "src/low/b.h": lines(5), "src/low/notes.md": lines(50)}, ["src/low/: 21 lines of .h and .cpp, over 20"]],
    ["a subfolder's files are its own", {"src/low/a.cpp": lines(8), "src/low/a.h": lines(8),
      "src/low/deep/b.h": lines(8)}, []],
    ["a long file without its reason", {"src/low/a.cpp": lines(9, "// The low room.\n")},
     ["src/low/a.cpp: 9 lines, over 8"]],
    ["a long file whose first comment says why", {"src/low/a.h": lines(9, "#pragma once\n// Over the usual length: one table.\n")}, []],
    ["the reason belongs in the first comment, not further down",
     {"src/low/a.cpp": lines(9, "int y;\n// over the usual length\n")}, ["src/low/a.cpp: 9 lines, over 8"]],
  ];
  for (const [what, files, expected] of cases) {
    const root = fs.mkdtempSync(path.join(os.tmpdir(), "rooms-sizes-"));
    try {
      for (const [name, text] of Object.entries(files)) {
        fs.mkdirSync(path.join(root, path.dirname(name)), {recursive: true});
        fs.writeFileSync(path.join(root, name), text);
      }
      const errors = checkSizes(root, limits);
      assert.equal(errors.length, expected.length, `${what}: ${errors.join("; ")}`);
      expected.forEach((e, i) => assert.ok(errors[i].startsWith(e), `${what}: ${errors[i]}`));
    } finally {
      fs.rmSync(root, {recursive: true, force: true});
    }
  }
});
