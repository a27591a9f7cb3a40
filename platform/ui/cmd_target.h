// CCmdTarget and message maps: tables that route a window message (and, for WM_COMMAND, its
// notification code and control id) to a member handler, each table chained to its base's.
#pragma once

#include "platform/ui/win_types.h"

namespace platform {

class CCmdTarget;

// One row of a message map; the handler receives the target as a CCmdTarget and casts it back to
// the class itself.
struct MessageMapEntry {
  UINT message;  // 0 ends a table
  UINT code;     // WM_COMMAND only: the notification code
  int id;        // WM_COMMAND only: the control or command id
  // Its return value becomes the result that OnWndMsg hands back.
  LRESULT (*handler)(CCmdTarget* target, WPARAM wParam, LPARAM lParam);
};

struct MessageMap {
  // Returns the base class's map; a null base ends the chain, as CCmdTarget's own map does.
  const MessageMap* (*base)();
  const MessageMapEntry* entries;
};

class CCmdTarget {
 public:
  CCmdTarget() = default;
  CCmdTarget(const CCmdTarget&) = delete;
  CCmdTarget& operator=(const CCmdTarget&) = delete;
  virtual ~CCmdTarget() = default;

  // Runs the first handler that this object's maps (its own, then its bases') hold for the
  // message; false when none does.
  bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

 protected:
  // Each class's own static map; END_MESSAGE_MAP names the base class's version of this function
  // to link the chain.
  static const MessageMap* GetThisMessageMap();
  // Virtual so that OnWndMsg starts from the most derived class's map, not the one of the static
  // type.
  virtual const MessageMap* GetMessageMap() const;
};

}  // namespace platform

// Goes inside the class body and leaves the access at protected, so members declared after it need
// their own access specifier.
#define DECLARE_MESSAGE_MAP()                               \
 protected:                                                 \
  static const ::platform::MessageMap* GetThisMessageMap(); \
  const ::platform::MessageMap* GetMessageMap() const override;

// Opens the definitions of both map functions; the entries up to END_MESSAGE_MAP are ON_ macros,
// each of which ends in its own comma.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                  \
  const ::platform::MessageMap* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const ::platform::MessageMap* theClass::GetThisMessageMap() {                                 \
    using ThisClass = theClass;                                                                 \
    using TheBaseClass = baseClass;                                                             \
    static const ::platform::MessageMapEntry entries[] = {
// Ends the entry array with the zero row and links this map to baseClass's map, so a message not
// found here is looked up in the base's entries.
#define END_MESSAGE_MAP()                                                             \
  { 0, 0, 0, nullptr }                                                                \
  }                                                                                   \
  ;                                                                                   \
  static const ::platform::MessageMap map{&TheBaseClass::GetThisMessageMap, entries}; \
  return &map;                                                                        \
  }

// Wraps call in a captureless lambda so it converts to the handler pointer; self is the target
// cast down to ThisClass, and call must return an LRESULT.
#define MBE_MAP_HANDLER(call)                                           \
  [](::platform::CCmdTarget* target, ::platform::WPARAM,                \
     ::platform::LPARAM) -> ::platform::LRESULT {                       \
    [[maybe_unused]] ThisClass* self = static_cast<ThisClass*>(target); \
    call;                                                               \
  }

// Code 0 means the entry matches only a WM_COMMAND whose wParam high word is 0.
#define ON_COMMAND(id, memberFxn)                                                        \
  { ::platform::WM_COMMAND, 0, (id), MBE_MAP_HANDLER((self->*(memberFxn))(); return 0) } \
  ,
// Like ON_COMMAND, but the wParam high word must equal BN_CLICKED.
#define ON_BN_CLICKED(id, memberFxn)                      \
  {                                                       \
    ::platform::WM_COMMAND, ::platform::BN_CLICKED, (id), \
        MBE_MAP_HANDLER((self->*(memberFxn))(); return 0) \
  }                                                       \
  ,
// Matches EN_CHANGE, which the dialog sends whenever a line edit's or a multi-line edit's text
// changes.
#define ON_EN_CHANGE(id, memberFxn)                       \
  {                                                       \
    ::platform::WM_COMMAND, ::platform::EN_CHANGE, (id),  \
        MBE_MAP_HANDLER((self->*(memberFxn))(); return 0) \
  }                                                       \
  ,
// Messages other than WM_COMMAND match on the message alone; code and id stay 0 and are not
// compared.
#define ON_WM_PAINT()                                                        \
  { ::platform::WM_PAINT, 0, 0, MBE_MAP_HANDLER(self->OnPaint(); return 0) } \
  ,
#define ON_WM_DESTROY()                                                          \
  { ::platform::WM_DESTROY, 0, 0, MBE_MAP_HANDLER(self->OnDestroy(); return 0) } \
  ,
// The icon that the member returns is passed back as the LRESULT.
#define ON_WM_QUERYDRAGICON()          \
  {::platform::WM_QUERYDRAGICON, 0, 0, \
   MBE_MAP_HANDLER(return reinterpret_cast<::platform::LRESULT>(self->OnQueryDragIcon()))},
