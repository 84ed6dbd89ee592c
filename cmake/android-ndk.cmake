# The android-* presets, read before project() once CMakeLists.txt has found the NDK
# (LUMO_NDK): its own toolchain file, for the ABI the preset names.
set(CMAKE_TOOLCHAIN_FILE "${LUMO_NDK}/build/cmake/android.toolchain.cmake")
set(ANDROID_ABI "${LUMO_ANDROID_ABI}")
# The minimum SDK level: 24 covers the devices we aim at, and from 23 on the system's loader
# finds liblumo_jni.so's libSDL2.so beside it in the APK.
set(ANDROID_PLATFORM android-24)
# The game is the app's only C++ library: the runtime is linked into it.
set(ANDROID_STL c++_static)
# 16 KB pages (Android 15 devices may use them): every shared library aligned for them.
set(ANDROID_SUPPORT_FLEXIBLE_PAGE_SIZES ON)
