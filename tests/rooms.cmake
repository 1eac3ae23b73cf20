# The rooms' arrows, checked by the compiler: a one-line source compiled with nothing but a
# room's include folders (those of the rooms it links) must reach a header of a room it may
# use and must fail to find one across an arrow the rooms table forbids.
#   tb_room_check(TARGET REACHES HEADER [MISSES HEADER...])
function(tb_room_check target)
  cmake_parse_arguments(check "" "REACHES" "MISSES" ${ARGN})
  set(dir "${CMAKE_BINARY_DIR}/rooms-check")
  set(includes "-I$<JOIN:$<TARGET_PROPERTY:${target},INTERFACE_INCLUDE_DIRECTORIES>,$<SEMICOLON>-I>")
  set(compile "${CMAKE_CXX_COMPILER}" -std=c++20 -fsyntax-only ${includes})
  file(WRITE "${dir}/${target}-reaches.cpp" "#include \"${check_REACHES}\"\n")
  add_test(NAME rooms.${target}.reaches COMMAND ${compile} "${dir}/${target}-reaches.cpp" COMMAND_EXPAND_LISTS)
  foreach(header IN LISTS check_MISSES)
    string(MAKE_C_IDENTIFIER "${header}" name)
    file(WRITE "${dir}/${target}-${name}.cpp" "#include \"${header}\"\n")
    add_test(NAME rooms.${target}.misses.${header} COMMAND ${compile} "${dir}/${target}-${name}.cpp"
             COMMAND_EXPAND_LISTS)
    # gcc says "<header>: No such file or directory", clang "'<header>' file not found".
    string(REPLACE "." "\\." pattern "${header}")
    set_tests_properties(rooms.${target}.misses.${header} PROPERTIES
      PASS_REGULAR_EXPRESSION "${pattern}'?:? (No such file|file not found)")
  endforeach()
endfunction()

tb_room_check(tb_base REACHES base/types.h MISSES seams/device.h content/content_files.h)
tb_room_check(tb_seams REACHES base/types.h MISSES content/content_files.h core/world.h)
tb_room_check(tb_content REACHES base/files.h MISSES audio/sound.h seams/device.h core/world.h)
tb_room_check(tb_audio REACHES content/content_files.h MISSES core/world.h seams/device.h)
tb_room_check(tb_core REACHES audio/sound.h MISSES tweens/tween.h collision/collision.h animation/script.h scenes/loader.h effects/effects.h
              backends/headless/headless_device.h backends/no_ads/no_ads.h)
tb_room_check(tb_tweens REACHES core/world.h MISSES animation/script.h scenes/loader.h)
tb_room_check(tb_collision REACHES core/world.h MISSES tweens/tween.h animation/script.h scenes/loader.h)
tb_room_check(tb_animation REACHES core/world.h MISSES tweens/tween.h scenes/loader.h effects/effects.h)
tb_room_check(tb_scenes REACHES core/world.h MISSES animation/script.h effects/effects.h)
tb_room_check(tb_effects REACHES animation/script.h MISSES interaction/drag.h scenes/loader.h)
tb_room_check(tb_interaction REACHES effects/effects.h MISSES ads/mob_ads_network.h shell/rate.h)
tb_room_check(tb_ads REACHES seams/ads_sdk.h MISSES shell/rate.h backends/simulated_ads/simulated_ads.h
              backends/no_ads/no_ads.h)
tb_room_check(tb_shell REACHES interaction/pico_button.h MISSES stages/stage.h app/game.h)
tb_room_check(tb_stages REACHES shell/game_manager.h MISSES guidance/hints.h app/game.h
              backends/headless/headless_device.h)
tb_room_check(tb_guidance REACHES stages/stage.h MISSES app/game.h backends/headless/headless_device.h)
tb_room_check(tb_headless REACHES seams/device.h MISSES core/world.h shell/rate.h)
tb_room_check(tb_simulated_ads REACHES seams/ads_test_control.h MISSES ads/mob_ads_network.h)
tb_room_check(tb_no_ads REACHES core/world.h MISSES ads/mob_ads_network.h backends/simulated_ads/simulated_ads.h)
tb_room_check(tb_app REACHES stages/stage.h MISSES app/runner/runner.h backends/headless/headless_device.h)
tb_room_check(tb_runner REACHES app/game.h)
if(TARGET tb_sdl)
  tb_room_check(tb_sdl REACHES core/world.h MISSES app/game.h backends/headless/headless_device.h)
endif()

# The same arrows read as text over every target's sources and headers, which also refuses what
# the compiler lets through: a path that climbs out of its folder, and SDL or emscripten headers
# outside their devices (scripts/check-rooms.mjs; scripts/test.sh runs it on the web build too).
# rooms.wall-check-itself feeds it a bad include of each kind.
find_program(TB_NODE_FOR_TESTS NAMES node nodejs)
if(TB_NODE_FOR_TESTS)
  add_test(NAME rooms.wall COMMAND "${TB_NODE_FOR_TESTS}" "${CMAKE_SOURCE_DIR}/scripts/check-rooms.mjs" "${CMAKE_BINARY_DIR}")
  add_test(NAME rooms.wall-check-itself COMMAND "${TB_NODE_FOR_TESTS}" --test "${CMAKE_SOURCE_DIR}/tests/rooms_check_test.mjs")
else()
  message(WARNING "node not found: the rooms' wall check (rooms.wall) is not run")
endif()
