// The web view's context menu as the shell leaves it: without the spelling
// items whose learnt words would not stay.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <vector>

#include "context_menu.hpp"

namespace {

// The menu's items: their stock actions, separators as "|".
std::vector<int> items_of(WebKitContextMenu* menu) {
  std::vector<int> out;
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    out.push_back(webkit_context_menu_item_is_separator(item)
                      ? int{'|'}
                      : static_cast<int>(webkit_context_menu_item_get_stock_action(item)));
  }
  return out;
}

WebKitContextMenu* menu_of(const std::vector<int>& items) {
  WebKitContextMenu* menu = webkit_context_menu_new();
  for (int item : items)
    webkit_context_menu_append(
        menu, item == '|' ? webkit_context_menu_item_new_separator()
                          : webkit_context_menu_item_new_from_stock_action(static_cast<WebKitContextMenuAction>(item)));
  return menu;
}

TEST(ContextMenu, LosesLearnAndIgnoreSpellingAndTheSeparatorsLeftAlone) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display";
  constexpr int guess = WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, none = WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND,
                ignore = WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING, learn = WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING,
                cut = WEBKIT_CONTEXT_MENU_ACTION_CUT, copy = WEBKIT_CONTEXT_MENU_ACTION_COPY,
                paste = WEBKIT_CONTEXT_MENU_ACTION_PASTE;
  struct Case {
    std::vector<int> given, kept;
  };
  const Case cases[] = {
      // A misspelt word: its guesses, the two items, then editing.
      {{guess, guess, '|', ignore, learn, '|', cut, copy, paste}, {guess, guess, '|', cut, copy, paste}},
      // No guesses at all.
      {{none, '|', ignore, learn, '|', cut, copy, paste}, {none, '|', cut, copy, paste}},
      {{ignore, learn, '|', cut}, {cut}},
      {{cut, '|', ignore, learn}, {cut}},
      {{cut, copy, '|', paste}, {cut, copy, '|', paste}},
  };
  for (const auto& c : cases) {
    WebKitContextMenu* menu = menu_of(c.given);
    kshell::detail::drop_spelling_list_items(menu);
    EXPECT_EQ(items_of(menu), c.kept);
    g_object_unref(menu);
  }
}

}  // namespace
