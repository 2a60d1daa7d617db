#pragma once
// The web view's context menu as the shell gives it.
#include <webkit2/webkit2.h>

namespace kshell::detail {

// Takes "Learn Spelling" and "Ignore Spelling" out of the menu, with a
// separator they leave standing alone: the spell checker's personal word
// list in this program holds the open world's names, which the page gives
// it anew, so a word learnt there would not stay.
void drop_spelling_list_items(WebKitContextMenu* menu);

}  // namespace kshell::detail
