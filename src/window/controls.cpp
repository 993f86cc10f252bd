// Control rings: lightweight rectangles inside a window, newest first after the ring head.
#include "window/records.h"
#include "window/window.h"

namespace kob::win {

namespace detail {

Control* makeControlHead(Window* owner) {
    Control* head = allocateRecord<Control>();
    if (!head) return nullptr;
    head->next = head->prev = head;
    head->owner = owner;
    return head;
}

void releaseControlRing(Control* head) {
    if (!head) return;
    while (head->next != head) removeControl(head->next);
    releaseRecord(head);
}

}  // namespace detail

Control* createControl(Window* owner, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!owner || !owner->controls) return nullptr;
    Control* const head = owner->controls;
    Control* c = allocateRecord<Control>();
    if (!c) return nullptr;
    c->index = head->next == head ? 1 : static_cast<uint16_t>(head->next->index + 1);
    if (c->index == 0) c->index = 1;  // 0 marks the head; a control taking it could never be removed
    c->x = x;
    c->y = y;
    c->width = width;
    c->height = height;
    c->owner = owner;
    c->prev = head;
    c->next = head->next;
    head->next->prev = c;
    head->next = c;
    return c;
}

int removeControl(Control* c) {
    if (!c || c->prev == c || !c->next || c->index == 0) return -1;
    c->prev->next = c->next;
    c->next->prev = c->prev;
    releaseRecord(c);
    return 0;
}

int removeAllControls(Window* owner) {
    if (!owner || !owner->controls) return -1;
    Control* const head = owner->controls;
    if (head->next == head) return -1;
    while (head->next != head) removeControl(head->next);
    return 0;
}

Control* findControlByIndex(Window* owner, uint16_t index, int direction) {
    if (!owner || !owner->controls) return nullptr;
    Control* const head = owner->controls;
    for (Control* c = direction ? head->prev : head->next; c != head; c = direction ? c->prev : c->next)
        if (c->index == index) return c;
    return nullptr;
}

Control* findControlByKey(Window* owner, int16_t key, int direction) {
    if (!owner || !owner->controls) return nullptr;
    Control* const head = owner->controls;
    for (Control* c = direction ? head->prev : head->next; c != head; c = direction ? c->prev : c->next)
        if (c->key == key) return c;
    return nullptr;
}

void setControlHandler(Control* c, ControlProc handler) {
    if (c) c->handler = handler ? handler : nullControlHandler;
}

}  // namespace kob::win
