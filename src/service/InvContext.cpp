// The per-thread current call context.
#include "service/InvContext.h"

namespace norvo {

namespace {
thread_local TInvContext* tCurrent = nullptr;
}

TInvContext* TInvContext::Current() noexcept { return tCurrent; }

// Saves the outer context before replacing it, so nested scopes on one thread unwind correctly
// when destroyed in reverse order.
TInvContext::CurrentScope::CurrentScope(TInvContext& ctx) noexcept : previous_(tCurrent) {
  tCurrent = &ctx;
}

TInvContext::CurrentScope::~CurrentScope() { tCurrent = previous_; }

// Replaces earlier slots but leaves objects_ alone: objects already owned live on until the
// context is destroyed.
void TInvContext::SetMethod(const TIntfMethEntry& method) {
  method_ = &method;
  args_.clear();
  args_.reserve(method.params.size());
  for (const TIntfParamEntry& p : method.params) args_.push_back(p.type->EmptyValue());
  result_ = method.resultType ? method.resultType->EmptyValue() : TValue();
}

}  // namespace norvo
