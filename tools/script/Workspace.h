// The host's workspace as a scenario gives it (`workspace ID=NAME ...`), and
// the case catalog of the host product that lists its cases in order.
#pragma once

#include <memory>
#include <vector>

#include "platform/CaseCatalog.h"
#include "platform/Error.h"
#include "tools/script/Scenario.h"

namespace qn::script {

class ScriptWorkspace : public Object {
 public:
  explicit ScriptWorkspace(std::vector<Case> cases) : cases(std::move(cases)) {}
  std::vector<Case> cases;
};

class ScriptCaseCatalog : public CaseCatalog {
 public:
  void AttachWorkspace(const ObjectPtr& workspace) override {
    workspace_ = std::dynamic_pointer_cast<ScriptWorkspace>(workspace);
    if (!workspace_) throw errors::TypeMismatch();
  }
  int32_t Count() override { return static_cast<int32_t>(Attached().cases.size()); }
  std::string CaseName(int32_t position) override { return At(position).name; }
  int32_t CaseId(int32_t position) override { return At(position).id; }

 private:
  const ScriptWorkspace& Attached() const {
    if (!workspace_) throw errors::ObjectNotSet();
    return *workspace_;
  }
  const Case& At(int32_t position) const {
    const auto& cases = Attached().cases;
    if (position < 1 || position > static_cast<int32_t>(cases.size())) throw errors::SubscriptOutOfRange();
    return cases[position - 1];
  }
  std::shared_ptr<ScriptWorkspace> workspace_;
};

}  // namespace qn::script
