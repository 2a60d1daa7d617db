// The dialog plugin against real GTK dialogs (under Xvfb): each call is
// answered from the dialog's response, and a picked path joins the scope.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>

#include "fake_app.hpp"
#include "kshell/plugins.hpp"

using namespace kshell_test;

namespace {

// Runs the dialog plugin in the test's own process and plays the user's part through GTK calls. A
// test makes a call, turns the main loop until the dialog is among the toplevel windows, sends it
// a response and turns the loop again until the answer is done. Nothing runs between those turns,
// so a test that expects an answer has to spin for it. Each test gets a new folder, application,
// plugin and main window, while GTK is started once for the suite.
class DialogFixture : public ::testing::Test {
 protected:
  // The variable is set before GTK starts, so that file choosers are drawn in this process, where
  // the tests can find them, and not by a desktop portal.
  static void SetUpTestSuite() {
    ::setenv("GTK_USE_PORTAL", "0", 1);
    // The checking form of the start returns false when there is no display; plain gtk_init would
    // end the whole test program.
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display";
  }
  void SetUp() override {
    // The main window exists and is shown before any call is made, because the open test expects
    // the chooser to be transient for it.
    main_window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(main_window_), "Kestrelon");
    gtk_widget_show(main_window_);
    fs::create_directories(dir.path() / "worlds");
    write_all(dir.path() / "worlds" / "Saga.kestrel", "{}");
    write_all(dir.path() / "worlds" / "notes.txt", "x");
  }
  void TearDown() override { gtk_widget_destroy(main_window_); }

  // Turns the main loop until the predicate holds. The time limit only keeps
  // a broken plugin from hanging the test: a dialog drawn through a starved
  // X server can take many times as long as on an idle machine.
  static bool spin_until(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < limit) {
      if (done()) return true;
      // FALSE keeps the iteration from blocking when no event is due, so the predicate and the
      // time limit are looked at again; the short sleep keeps the wait from using a whole
      // processor.
      g_main_context_iteration(nullptr, FALSE);
      g_usleep(500);
    }
    // One last look, since the final turn before the limit may have made the predicate true.
    return done();
  }

  // Waits for a visible window of the type and gives null when the time runs out, so callers
  // assert on the result. T has to match the GType passed, because the cast below checks nothing.
  template <class T>
  static T* find_toplevel(GType type) {
    GtkWidget* found = nullptr;
    spin_until([&] { return (found = find_toplevel_now(type)) != nullptr; });
    return reinterpret_cast<T*>(found);
  }

  static GtkWidget* find_toplevel_now(GType type) {
    GtkWidget* found = nullptr;
    // The caller owns the list but not the windows in it, so the list alone is freed. With several
    // matches the last in the list is taken.
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next)
      if (G_TYPE_CHECK_INSTANCE_TYPE(l->data, type) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
        found = GTK_WIDGET(l->data);
    g_list_free(all);
    return found;
  }

  TempDir dir;
  // Declared after dir because its initializer reads dir's path, and members are initialized in
  // the order they are declared.
  FakeApp app{dir.path()};
  std::unique_ptr<kshell::Plugin> dialog = kshell::plugins::dialog();
  GtkWidget* main_window_ = nullptr;
};

}  // namespace

TEST_F(DialogFixture, OpenAnswersThePickedFileAndAddsItToTheScope) {
  const std::string picked = dir.str("worlds/Saga.kestrel");
  auto a = call(*dialog, app, "open",
                {{"title", "Abrir"},
                 {"filters", {{{"name", "Kestrel"}, {"extensions", {"kestrel", "json"}}}}},
                 {"defaultPath", dir.str("worlds")},
                 {"directory", false}});
  EXPECT_FALSE(a->done()) << "answered only when the user has chosen";
  auto* chooser = find_toplevel<GtkFileChooserDialog>(GTK_TYPE_FILE_CHOOSER_DIALOG);
  ASSERT_NE(chooser, nullptr);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(chooser)), "Abrir");
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(chooser)), GTK_WINDOW(main_window_));
  GtkFileFilter* filter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(chooser));
  ASSERT_NE(filter, nullptr);
  EXPECT_STREQ(gtk_file_filter_get_name(filter), "Kestrel");

  // Checked before the choice, so that the same check after the answer shows that the choice
  // itself widened the scope.
  EXPECT_FALSE(app.fs_scope().allows(picked));
  gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(chooser), picked.c_str());
  // The chooser loads its folder from the main loop, so a selection does not read back at once.
  // The response waits until the chooser reports the picked path; sent earlier, it could find no
  // file selected. The name is a fresh copy or null, and g_free takes both.
  ASSERT_TRUE(spin_until([&] {
    char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
    bool ok = name && picked == name;
    g_free(name);
    return ok;
  }));
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(spin_until([&] { return a->done(); }));
  EXPECT_EQ(a->json_value(), picked);
  EXPECT_TRUE(app.fs_scope().allows(picked));
  EXPECT_FALSE(app.fs_scope().allows(dir.str("worlds/notes.txt"))) << "only the picked file";
}

// The buttons speak the page's language: the labels it gives, each with the
// Alt key of its first letter; without them GTK's own.
TEST_F(DialogFixture, ButtonsCarryThePagesLabels) {
  // The underscore put in front marks the Alt key, and one inside a label is doubled so that it is
  // shown as itself: "Salvar_como" becomes "_Salvar__como". The third row gives one label and
  // leaves the other to GTK.
  struct Case {
    const char* op;
    json args;
    const char* accept;
    const char* cancel;
  } cases[] = {
      {"open", {{"acceptLabel", "Abrir"}, {"cancelLabel", "Cancelar"}}, "_Abrir", "_Cancelar"},
      {"save", {{"acceptLabel", "Salvar_como"}, {"cancelLabel", "Cancelar"}}, "_Salvar__como", "_Cancelar"},
      {"open", {{"directory", true}, {"acceptLabel", "Choose"}}, "_Choose", "_Cancel"},
      {"save", json::object(), "_Save", "_Cancel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    auto a = call(*dialog, app, c.op, c.args);
    auto* chooser = find_toplevel<GtkFileChooserDialog>(GTK_TYPE_FILE_CHOOSER_DIALOG);
    ASSERT_NE(chooser, nullptr);
    GtkWidget* accept = gtk_dialog_get_widget_for_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    GtkWidget* cancel = gtk_dialog_get_widget_for_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(GTK_IS_BUTTON(accept) && GTK_IS_BUTTON(cancel));
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(accept)), c.accept);
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(cancel)), c.cancel);
    EXPECT_TRUE(gtk_button_get_use_underline(GTK_BUTTON(accept)));
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(spin_until([&] { return a->done(); }));
    // The answer can be done while the dialog is still on screen. Without this wait the next row
    // could find the old chooser and check its labels.
    ASSERT_TRUE(spin_until([&] { return find_toplevel_now(GTK_TYPE_FILE_CHOOSER_DIALOG) == nullptr; }));
  }
}

TEST_F(DialogFixture, CancelAnswersNull) {
  auto a = call(*dialog, app, "open", json::object());
  auto* chooser = find_toplevel<GtkFileChooserDialog>(GTK_TYPE_FILE_CHOOSER_DIALOG);
  ASSERT_NE(chooser, nullptr);
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(spin_until([&] { return a->done(); }));
  // Closing without a choice fulfils the call with JSON null; it is not an error, and the scope
  // gains nothing.
  EXPECT_EQ(a->value, "null");
  EXPECT_TRUE(app.fs_scope().added().empty());
}

TEST_F(DialogFixture, SaveSuggestsTheNameAndAddsTheNewPath) {
  auto a = call(*dialog, app, "save",
                {{"filters", {{{"name", "Kestrel"}, {"extensions", {"kestrel", "json"}}}}},
                 {"defaultPath", "Saga (cópia).kestrel"}});
  auto* chooser = find_toplevel<GtkFileChooserDialog>(GTK_TYPE_FILE_CHOOSER_DIALOG);
  ASSERT_NE(chooser, nullptr);
  EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser)), GTK_FILE_CHOOSER_ACTION_SAVE);
  char* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(chooser));
  // A default path without a folder fills in the name field, accents and brackets included; the
  // folder is then set by hand below.
  EXPECT_STREQ(name, "Saga (cópia).kestrel");
  g_free(name);
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), dir.str("worlds").c_str());
  const std::string target = dir.str("worlds/Saga (cópia).kestrel");
  ASSERT_TRUE(spin_until([&] {
    char* f = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
    bool ok = f && target == f;
    g_free(f);
    return ok;
  }));
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(spin_until([&] { return a->done(); }));
  EXPECT_EQ(a->json_value(), target);
  EXPECT_TRUE(app.fs_scope().allows(target));
  EXPECT_FALSE(fs::exists(target)) << "the dialog writes nothing";
}

// Return in the name field activates the Save button, and the chooser
// activates it again once it has checked the typed path. GTK would hold each
// activation as a press for a quarter of a second, its key's release going
// to the field; the button is clicked as soon as it is activated instead.
TEST_F(DialogFixture, ReturnClicksTheAcceptButtonAtOnce) {
  auto a = call(*dialog, app, "save", {{"defaultPath", dir.str("worlds/Livro.epub")}});
  auto* chooser = find_toplevel<GtkFileChooserDialog>(GTK_TYPE_FILE_CHOOSER_DIALOG);
  ASSERT_NE(chooser, nullptr);
  const std::string target = dir.str("worlds/Livro.epub");
  ASSERT_TRUE(spin_until([&] {
    char* f = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
    bool ok = f && target == f;
    g_free(f);
    return ok;
  }));
  GtkWidget* accept = gtk_dialog_get_widget_for_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  ASSERT_NE(accept, nullptr);
  int clicks = 0;
  // The swapped connection hands the counter to the callback as its first argument, and the plus
  // turns the lambda into the plain function pointer that G_CALLBACK needs.
  g_signal_connect_swapped(accept, "clicked", G_CALLBACK(+[](int* n) { ++*n; }), &clicks);
  gtk_widget_activate(accept);
  // One turn of the loop, without waiting: what is due now runs, a press
  // held on a timer would not have ended.
  g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(clicks, 1) << "clicked on the next turn, not after a press drawn for a while";
  EXPECT_FALSE(gtk_widget_get_state_flags(accept) & GTK_STATE_FLAG_ACTIVE) << "not left drawn pressed";
  ASSERT_TRUE(spin_until([&] { return a->done(); }));
  EXPECT_EQ(a->json_value(), target);
}

TEST_F(DialogFixture, MessageWaitsForTheUser) {
  auto a = call(*dialog, app, "message",
                {{"message", "Não foi possível abrir o arquivo: x"}, {"title", "Erro"}, {"kind", "error"}});
  auto* box = find_toplevel<GtkMessageDialog>(GTK_TYPE_MESSAGE_DIALOG);
  ASSERT_NE(box, nullptr);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(box)), "Erro");
  GtkMessageType type;
  gchar* text = nullptr;
  // The text comes back as a copy that the test must free, and the closing null ends the argument
  // list.
  g_object_get(box, "message-type", &type, "text", &text, nullptr);
  EXPECT_EQ(type, GTK_MESSAGE_ERROR);
  EXPECT_STREQ(text, "Não foi possível abrir o arquivo: x");
  g_free(text);
  EXPECT_FALSE(a->done());
  gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  ASSERT_TRUE(spin_until([&] { return a->done(); }));
  EXPECT_EQ(a->value, "null");

  // Without a message the call is rejected before it returns, so the error is read with no turn of
  // the loop.
  EXPECT_EQ(call(*dialog, app, "message", json::object())->error,
            "invalid args `message` for command `message`: command message missing required key message");
}
