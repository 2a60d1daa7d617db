/* The floors' windows paint the way the program paints: where the machine
 * has no graphics processor (no render node under /dev/dri), the program
 * has WebKit's Skia paint on the processor, and so do they. A choice already
 * in the environment is kept. Called before GTK starts. */
#include <glib.h>

static void paint_like_the_program(void) {
  GDir* dri = g_dir_open("/dev/dri", 0, NULL);
  if (dri) {
    const gchar* name;
    while ((name = g_dir_read_name(dri)))
      if (g_str_has_prefix(name, "renderD")) {
        g_dir_close(dri);
        return;
      }
    g_dir_close(dri);
  }
  g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
}
