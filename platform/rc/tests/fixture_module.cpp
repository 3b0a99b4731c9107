// A shared library with resources of its own, for reading a library's resources.
extern "C" int RcFixtureModuleMarker() {
    return 1;
}
