// A library that the administrator program finds but that lacks ADMIN_Initialize.
extern "C" int NotTheEntry() {
    return 0;
}
