#!/usr/bin/env bash
# Everything of the Android app that can be checked without the Android SDK: the manifest and
# the resources parse, and build with Android's resource packager (Debian's aapt and framework
# resources) into an app that says what the game needs; the Gradle files parse; the activity
# loads the libraries the build makes and names the native call the game defines; and the
# asset step writes the same pack as the desktop build, the font and an icon of the right size
# for every density.
# Usage: android/check.sh PACKER PACK   (a built tinybuilder-pack and the pack it made)
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: android/check.sh PACKER PACK" >&2; exit 2; }
packer=$1 pack=$2
here=$(cd "$(dirname "$0")" && pwd)
repository=$(dirname "$here")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }
for tool in xmllint groovy java rsvg-convert aapt; do
  command -v "$tool" >/dev/null || { echo "android/check.sh needs $tool (scripts/test.sh installs it)"; exit 1; }
done
framework=/usr/share/android-framework-res/framework-res.apk  # Debian's android-framework-res
[ -f "$framework" ] || { echo "android/check.sh needs $framework (scripts/test.sh installs it)"; exit 1; }

manifest="$here/app/src/main/AndroidManifest.xml"
activity_java="$here/app/src/main/java/com/tinybuilder/game/TinyBuilderActivity.java"
app_gradle="$here/app/build.gradle"

# The XML files parse.
for xml in "$manifest" "$here"/app/src/main/res/values/*.xml; do
  xmllint --noout "$xml" && ok "${xml#"$here/"} parses" || fail "${xml#"$here/"} does not parse"
done
attr() { xmllint --xpath "string($1)" "$manifest"; }
android='namespace-uri()="http://schemas.android.com/apk/res/android"'

orientation=$(attr "//activity/@*[local-name()='screenOrientation' and $android]")
case "$orientation" in
  landscape|sensorLandscape|userLandscape|reverseLandscape) ok "the activity is landscape ($orientation)" ;;
  *) fail "the activity's screenOrientation is '$orientation', not landscape" ;;
esac

# The activity the manifest names is the Java class in the namespace the Gradle file gives.
namespace=$(sed -n "s/^ *namespace '\([^']*\)'.*/\1/p" "$app_gradle")
activity=$(attr "//activity/@*[local-name()='name' and $android]")
[ "$namespace$activity" = "com.tinybuilder.game.TinyBuilderActivity" ] &&
  grep -q "^package $namespace;" "$activity_java" && grep -q "class TinyBuilderActivity extends SDLActivity" "$activity_java" &&
  ok "the manifest's activity is $namespace$activity, an SDLActivity" ||
  fail "the manifest's activity '$namespace$activity' is not the SDLActivity in $activity_java"

# It loads SDL's libraries and then the game's, which the CMake build calls `main`.
libraries=$(tr -d '\n' < "$activity_java" | sed -n 's/.*getLibraries() {[^}]*new String\[\] {\([^}]*\)}.*/\1/p' | tr -d ' "')
[ "$libraries" = "SDL2,SDL2_image,SDL2_ttf,main" ] && ok "the activity loads $libraries" ||
  fail "the activity loads '$libraries', not SDL2,SDL2_image,SDL2_ttf,main"
targets=$(sed -n "s/^ *targets \(.*\)/\1/p" "$app_gradle" | tr -d " '")
[ "$targets" = "$libraries" ] && ok "Gradle builds and packs the libraries the activity loads" ||
  fail "Gradle builds '$targets', but the activity loads '$libraries'"
grep -q "add_library(main SHARED" "$repository/src/backends/sdl/CMakeLists.txt" &&
  ok "the build makes libmain.so" || fail "the CMake build makes no library called main"
jni="Java_${namespace//./_}_TinyBuilderActivity_nativeAudioFocus"
grep -q "native void nativeAudioFocus" "$activity_java" && grep -q "$jni" "$repository/src/backends/sdl/android_audio_focus.cpp" &&
  ok "the audio-focus call is $jni" || fail "the game defines no $jni for the activity's native call"

# The Gradle files parse as Groovy (compiled, not run: the Android plugin is not here).
gradle_files=("$here/settings.gradle" "$here/build.gradle" "$app_gradle")
[ -n "${JAVA_HOME:-}" ] || [ -x /usr/lib/jvm/default-java/bin/java ] ||
  export JAVA_HOME=$(dirname "$(dirname "$(readlink -f "$(command -v java)")")")
if groovy -e 'args.each { new GroovyShell().parse(new File(it)) }' "${gradle_files[@]}"; then
  ok "the Gradle files parse"
else
  fail "a Gradle file does not parse"
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# The activity parses as Java 8, the level app/build.gradle compiles it at (parsed, not
# compiled: neither Android's classes nor SDL's activity are here).
cat > "$out/ParseJava.java" <<'JAVA'
import com.sun.source.util.JavacTask;
import java.util.List;
import javax.tools.*;

public class ParseJava {
    public static void main(String[] args) throws Exception {
        JavaCompiler compiler = ToolProvider.getSystemJavaCompiler();
        DiagnosticCollector<JavaFileObject> found = new DiagnosticCollector<>();
        StandardJavaFileManager files = compiler.getStandardFileManager(null, null, null);
        JavacTask task = (JavacTask) compiler.getTask(null, files, found, List.of("--release", "8", "-Xlint:-options"),
                null, files.getJavaFileObjects(args));
        task.parse();
        long errors = found.getDiagnostics().stream().filter(d -> d.getKind() == Diagnostic.Kind.ERROR).count();
        found.getDiagnostics().forEach(System.err::println);
        System.exit(errors == 0 ? 0 : 1);
    }
}
JAVA
if java "$out/ParseJava.java" "$activity_java"; then
  ok "the activity parses as Java 8"
else
  fail "the activity does not parse as Java 8"
fi

# The asset step, run as Gradle runs it.
if TB_PACKER="$packer" bash "$here/assets.sh" "$out/generated"; then
  generated="$out/generated"
  cmp -s "$generated/assets/tinybuilder.pack" "$pack" && ok "the app's pack is the desktop build's" ||
    fail "the app's pack differs from $pack"
  magic=$(od -An -tx1 -N4 "$generated/assets/DejaVuSans.ttf" | tr -d ' ')
  [ "$magic" = 00010000 ] && ok "the font is a TrueType file" || fail "the font asset is not a TrueType file ($magic)"
  for density in mdpi:48 hdpi:72 xhdpi:96 xxhdpi:144 xxxhdpi:192; do
    png="$generated/res/mipmap-${density%%:*}/ic_launcher.png"
    size=${density##*:}
    # A PNG's width and height are the big-endian words at bytes 16 and 20.
    read -r w h < <(od -An -tu1 -j16 -N8 "$png" 2>/dev/null |
      awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}') || true
    [ "${w:-0}x${h:-0}" = "${size}x${size}" ] && ok "the ${density%%:*} icon is ${size}x${size}" ||
      fail "the ${density%%:*} icon is ${w:-?}x${h:-?}, not ${size}x${size}"
  done

  # The manifest, the resources and the assets packed by Android's own resource packager
  # against the platform's framework resources, as the build does (the package attribute is
  # what the Gradle plugin puts in from the namespace), then read back as a store reads an app.
  sed "s|<manifest |<manifest package=\"$namespace\" |" "$manifest" > "$out/AndroidManifest.xml"
  if aapt package -f -M "$out/AndroidManifest.xml" -S "$here/app/src/main/res" -S "$generated/res" --auto-add-overlay \
      -A "$generated/assets" -I "$framework" --min-sdk-version 24 -0 pack -0 ttf -F "$out/resources.apk" >"$out/aapt.log" 2>&1; then
    ok "the manifest and the resources build"
    badging=$(aapt dump badging "$out/resources.apk")
    expect() { grep -qF -- "$1" <<<"$badging" && ok "$2" || fail "$2: no \"$1\" in the app's badging"; }
    expect "launchable-activity: name='$namespace.TinyBuilderActivity'" "the launcher starts TinyBuilderActivity"
    expect "application-label:'Tiny Builder'" "the app is called Tiny Builder"
    expect "densities: '160' '240' '320' '480' '640'" "the icon is there at every density"
    expect "uses-gl-es: '0x20000'" "OpenGL ES 2 is required"
    expect "name='android.hardware.screen.landscape'" "the app is landscape"
    if grep -q "uses-permission" <<<"$badging"; then
      fail "the app asks for permissions: $(grep uses-permission <<<"$badging" | tr '\n' ' ')"
    else
      ok "the app asks for no permission (no internet)"
    fi
    aapt list -v "$out/resources.apk" | grep -qE "Stored .*assets/tinybuilder.pack" &&
      ok "the pack is stored uncompressed" || fail "the pack is compressed in the app"
  else
    cat "$out/aapt.log"
    fail "the manifest and the resources do not build"
  fi
else
  fail "the asset step failed"
fi

[ $failures -eq 0 ] && echo "android/check.sh: all checks passed" || echo "android/check.sh: $failures checks failed"
[ $failures -eq 0 ]
