// The failure the library throws: a number, a description, a source (the
// component's "projDocManager...", or the test user's "QNTestUser"), a help
// file and a help context. Catch it by reference: catch (const qn::Error& e).
#pragma once

#include <docmanager/Export.h>

#include <cstdint>
#include <exception>
#include <string>

namespace qn {

class QN_API Error : public std::exception {
 public:
  Error(int32_t number, std::string description, std::string source = "projDocManager",
        std::string help_file = {}, int32_t help_context = 0);
  Error(const Error& other);
  Error(Error&& other) noexcept;
  Error& operator=(const Error& other);
  Error& operator=(Error&& other) noexcept;
  ~Error() override;

  int32_t Number() const noexcept;
  const std::string& Description() const noexcept;
  const std::string& Source() const noexcept;
  const std::string& HelpFile() const noexcept;
  int32_t HelpContext() const noexcept;
  const char* what() const noexcept override;

 private:
  struct Data;
  Data* d_;
};

}  // namespace qn
