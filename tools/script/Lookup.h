// Finding a control by name without loading its form: the runner looks at a
// window as it is, and a lookup must not be what loads it.
#pragma once

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/controls/Form.h"

namespace qn::script {

inline bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

template <class T = controls::Control>
T* FindControl(const controls::Form& form, std::string_view name) {
  for (controls::Control* c : form.Controls())
    if (SameName(c->Name(), name)) return dynamic_cast<T*>(c);
  return nullptr;
}

}  // namespace qn::script
