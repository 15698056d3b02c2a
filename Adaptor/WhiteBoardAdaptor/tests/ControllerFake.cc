/*
 * Makes, frees and reads the fake controller behind a void*, going through IWMultiWBController*
 * both ways, since that is the pointer type the void* was made from.
 */
#include "Adaptor/WhiteBoardAdaptor/tests/ControllerFake.h"

#include "Adaptor/WhiteBoardAdaptor/testing/FakeWBController.h"

namespace wbtest {

void* NewController(int answer) {
    auto* c = new FakeWBController;
    c->answer = answer;
    return static_cast<IWMultiWBController*>(c);
}

void DeleteController(void* controller) {
    delete static_cast<FakeWBController*>(static_cast<IWMultiWBController*>(controller));
}

std::vector<std::string> ControllerCalls(void* controller) {
    return static_cast<FakeWBController*>(static_cast<IWMultiWBController*>(controller))->calls;
}

}  // namespace wbtest
