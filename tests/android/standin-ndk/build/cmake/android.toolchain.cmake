# Stands in for the Android NDK's toolchain file in the configure test: the machine's own
# compilers, with ANDROID set as the NDK sets it, so that the project's Android branches (what
# is built, what is left out) are configured here. Nothing it configures is meant to link.
set(ANDROID TRUE)
