// The kestrova program: runs the GTK application with the full command line.
#include "my_application.hpp"

int main(int argc, char** argv) {
    MyApplication* app = my_application_new();
    int status = g_application_run(G_APPLICATION(app), argc, argv);
    if (status == 0) status = my_application_failure_status(app);
    g_object_unref(app);
    return status;
}
