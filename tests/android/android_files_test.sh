#!/usr/bin/env bash
# What of the Android app can be checked without the Android SDK: its Java sources compile
# (against a stand-in of SDL's activity), the manifest is well-formed and names an activity that
# exists, the keep rules name classes that exist, and the Gradle module's files are where it
# says. Usage: android_files_test.sh SOURCE_DIR WORK_DIR
set -euo pipefail
src=$1 work=$2
android="$src/android"
fail() { echo "android_files_test: $*" >&2; exit 1; }
rm -rf "$work" && mkdir -p "$work"

javac -Xlint:all -Werror -d "$work" "$android"/java/org/lumo/engine/*.java \
  "$src"/tests/android/stubs/org/libsdl/app/SDLActivity.java || fail "the Java sources do not compile"

python3 - "$android/AndroidManifest.xml" "$work" <<'PY' || fail "the manifest is broken"
import os, sys, xml.dom.minidom
ns = "http://schemas.android.com/apk/res/android"
doc = xml.dom.minidom.parse(sys.argv[1])
activity = doc.getElementsByTagName("activity")[0]
name = activity.getAttributeNS(ns, "name")
assert os.path.exists(os.path.join(sys.argv[2], name.replace(".", "/") + ".class")), name
assert activity.getAttributeNS(ns, "screenOrientation").endswith("andscape")
gl = [f for f in doc.getElementsByTagName("uses-feature") if f.hasAttributeNS(ns, "glEsVersion")]
assert gl and gl[0].getAttributeNS(ns, "glEsVersion") == "0x00020000"
PY

for class in $(grep -o 'org\.lumo\.engine\.[A-Za-z]*' "$android/proguard-rules.pro" | sort -u); do
  [ -f "$work/${class//.//}.class" ] || fail "the keep rules name $class, which does not exist"
done
for class in NativeHelper ADRewardVideoManager; do
  grep -q "org.lumo.engine.$class" "$android/proguard-rules.pro" || fail "no keep rule for $class"
done

gradle="$android/app/build.gradle"
for path in ../AndroidManifest.xml ../java ../proguard-rules.pro; do
  grep -q "'$path'" "$gradle" || fail "build.gradle does not name $path"
  [ -e "$android/app/$path" ] || fail "build.gradle names $path, which does not exist"
done
echo "android_files_test: the Java sources compile; manifest, keep rules and Gradle module agree"
