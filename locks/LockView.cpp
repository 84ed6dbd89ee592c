#include "locks/LockView.h"

LockView* LockView::create() {
    LockView* badge = eng::makeAutoreleased<LockView>();
    if (badge) badge->setName("lock_ad_buy");
    return badge;
}
