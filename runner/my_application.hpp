// The GTK application of the kestrova program: one non-unique application per process that
// opens the window, puts the engine's view with the application library inside it and shows the
// window on the view's first frame.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define MY_TYPE_APPLICATION (my_application_get_type())
G_DECLARE_FINAL_TYPE(MyApplication, my_application, MY, APPLICATION, GtkApplication)

MyApplication* my_application_new();
// 1 when the application failed to start after the command line was handled, else 0.
int my_application_failure_status(MyApplication* self);

G_END_DECLS
