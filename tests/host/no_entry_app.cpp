// A library that is not an application: it has no entry point.
extern "C" int not_an_application() {
    return 0;
}
