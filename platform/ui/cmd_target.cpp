/*
 * Gives CCmdTarget an empty root message map, and dispatches a message by walking a target's map
 * chain from the most derived class up to the first matching entry.
 */
#include "platform/ui/cmd_target.h"

namespace platform {

const MessageMap* CCmdTarget::GetThisMessageMap() {
  static const MessageMapEntry entries[] = {{0, 0, 0, nullptr}};
  static const MessageMap map{nullptr, entries};
  return &map;
}

const MessageMap* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

bool CCmdTarget::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  for (const MessageMap* map = GetMessageMap(); map; map = map->base ? map->base() : nullptr) {
    for (const MessageMapEntry* e = map->entries; e->message != 0; ++e) {
      if (e->message != message) continue;
      // For WM_COMMAND an entry matches only when both its code and the low word of its id equal
      // the high and low words of wParam.
      if (message == WM_COMMAND &&
          (e->code != HIWORD(wParam) || LOWORD(static_cast<unsigned>(e->id)) != LOWORD(wParam))) {
        continue;
      }
      LRESULT r = e->handler(this, wParam, lParam);
      if (result) *result = r;
      return true;
    }
  }
  return false;
}

}  // namespace platform
