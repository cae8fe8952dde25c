// libdocmanager seen from a host that links nothing else: what crosses the
// library's edge. The host's own services and classes are called from
// inside it, its errors are caught outside, and the model is read through
// templates instantiated in the host; each links only where the library
// exports what the host needs.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <docmanager/component/QNDocManager.h>
#include <docmanager/component/server/QN380DocumentManager.h>
#include <docmanager/model/QNWorkgroupElement.h>
#include <docmanager/platform/CaseCatalog.h>
#include <docmanager/platform/Error.h>
#include <docmanager/platform/ErrorService.h>
#include <docmanager/platform/MessageBox.h>
#include <docmanager/platform/dispatch/qn_activation.h>
#include <docmanager/platform/xml.h>

namespace {

class Reports : public qn::ErrorService {
 public:
  void Log(const qn::LogEntry& entry) override { logged.push_back(entry); }
  void Trace(const std::string&) override {}
  std::vector<qn::LogEntry> logged;
};

class Boxes : public qn::MessageBoxService {
 public:
  int32_t ShowMessageBox(const std::string& prompt, int32_t buttons, const std::string&) override {
    prompts.push_back(prompt);
    return qn::mb::FirstButton(buttons);
  }
  std::vector<std::string> prompts;
};

class OneCase : public qn::CaseCatalog {
 public:
  void AttachWorkspace(const qn::ObjectPtr& workspace) override { attached = workspace; }
  int32_t Count() override { return 1; }
  std::string CaseName(int32_t) override { return "Design case"; }
  int32_t CaseId(int32_t) override { return 3; }
  qn::ObjectPtr attached;
};

constexpr const char* kMessage =
    "<Workgroup>"
    "<Document Name=\"Loose\" Status=\"1\" ServerReference=\"L1\" Privileges=\"3\"/>"
    "<DocumentSet Name=\"Pumps\" ServerReference=\"S1\">"
    "<Document Name=\"Pump A\" Status=\"2\" ServerReference=\"D1\" Parent=\"S1\" Privileges=\"3\"/>"
    "</DocumentSet>"
    "</Workgroup>";

class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // After the component, which installs its window platform's boxes.
    previous_boxes = qn::InstallMessageBoxService(boxes);
    std::string name = "WG";
    manager.Name(name);
    qn::Variant message(kMessage);
    manager.LoadWorkgroup(message);
    ASSERT_NE(manager.Workgroup(), nullptr);
  }
  void TearDown() override { qn::InstallMessageBoxService(previous_boxes); }

  std::shared_ptr<Reports> reports = std::make_shared<Reports>();
  qn::ScopedErrorService scope{reports};
  qn::QNDocManager manager;
  std::shared_ptr<Boxes> boxes = std::make_shared<Boxes>();
  std::shared_ptr<qn::MessageBoxService> previous_boxes;
};

TEST_F(LibraryTest, TheHostReadsTheModelThroughItsOwnInstantiations) {
  const auto& workgroup = *manager.Workgroup();
  EXPECT_EQ(workgroup.Name(), "WG");
  ASSERT_EQ(workgroup.DocumentSets()->Count(), 1);
  // Collection lookups are inline in the host; keys fold case in the library.
  auto set = workgroup.DocumentSets()->Find("#s1");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->Documents()->Item(qn::Variant("#d1#2"))->Name(), "Pump A");
  std::vector<std::string> names;
  for (const auto& doc : *workgroup.Documents()) names.push_back(doc->Name());
  EXPECT_EQ(names, std::vector<std::string>{"Loose"});

  // A document the library makes is one the host's casts recognise.
  qn::Variant out(qn::xml::Document::Create());
  ASSERT_TRUE(set->WriteState(out, true));
  auto doc = out.ObjectAs<qn::xml::Document>();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->DocumentElement().TagName(), "DocumentSet");
  EXPECT_EQ(doc->DocumentElement().FirstChild().GetAttribute("Name"), "Pump A");
}

TEST_F(LibraryTest, ReportsAndBoxesReachTheHostsServices) {
  EXPECT_EQ(manager.Workgroup()->Documents()->Add("L1", "1"), nullptr);
  ASSERT_EQ(reports->logged.size(), 1u);
  EXPECT_EQ(reports->logged[0].number, qn::errors::kDuplicateKey);
  EXPECT_EQ(reports->logged[0].procedure, "QNDocElements::Add");

  auto kept = manager.Workgroup();
  qn::Variant broken(std::string("<Workgroup><Document"));
  manager.LoadWorkgroup(broken);
  EXPECT_EQ(boxes->prompts.size(), 1u);
  EXPECT_EQ(manager.Workgroup(), kept);
}

TEST_F(LibraryTest, TheHostCatchesTheLibrarysErrorsByType) {
  manager.UnloadForm();
  try {
    manager.DocNameFilter();
    FAIL() << "no error without a window";
  } catch (const qn::Error& e) {
    EXPECT_EQ(e.Number(), qn::errors::kObjectNotSet);
  }

  // Without a factory a catalog cannot be made; with the host's, it is the
  // host's own class that the library hands back.
  qn::CaseCatalogFactory previous = qn::InstallCaseCatalogFactory(nullptr);
  try {
    qn::CreateCaseCatalog();
    FAIL() << "a catalog without a factory";
  } catch (const qn::Error& e) {
    EXPECT_EQ(e.Number(), qn::errors::kCannotCreateObject);
  }
  manager.SetCaseCatalogFactory([] { return std::make_shared<OneCase>(); });
  auto catalog = qn::CreateCaseCatalog();
  ASSERT_NE(std::dynamic_pointer_cast<OneCase>(catalog), nullptr);
  EXPECT_EQ(catalog->CaseName(1), "Design case");
  qn::InstallCaseCatalogFactory(std::move(previous));
}

// A host of the C++ library that also creates the in-process server's
// QNDocManager through the registry: the server keeps a platform layer of its
// own, so its reports go to its own error service, not to the one installed
// in the library, though both name the same functions.
TEST(LibraryAndServer, KeepTheirOwnServices) {
  auto reports = std::make_shared<Reports>();
  qn::ScopedErrorService scope(reports);

  const std::string registry =
      (std::filesystem::temp_directory_path() / ("library_test_registry_" + std::to_string(::getpid()))).string();
  void* server = ::dlopen(QN_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(server, nullptr) << ::dlerror();
  auto set_registry = reinterpret_cast<qn_QNSetRegistryFile>(::dlsym(server, "QNSetRegistryFile"));
  auto register_server = reinterpret_cast<qn_DllRegisterServer>(::dlsym(server, "DllRegisterServer"));
  ASSERT_TRUE(set_registry && register_server);
  ASSERT_EQ(set_registry(registry.c_str()), QN_OK);
  ASSERT_EQ(register_server(), QN_OK);

  const qn_guid iid = QN_IID__QNDOCMANAGER;
  void* object = nullptr;
  void* loaded = nullptr;
  ASSERT_EQ(qn_activation_create(registry.c_str(), QN_PROGID_QNDOCMANAGER, &iid, &object, &loaded), QN_OK)
      << qn_activation_error();
  auto* manager = static_cast<qn_dispatch*>(object);

  // A number is no selection message: the server reports it.
  qn_value number{};
  number.kind = QN_KIND_I4;
  number.u.i4 = 7;
  qn_args args{&number, 1};
  qn_value result{};
  qn_exception exception{};
  uint32_t bad_arg = 0;
  ::testing::internal::CaptureStderr();
  const qn_result r = manager->vtbl->invoke(manager, QN_DISPID_CURRENTSELECTIONXML, 1033, QN_INVOKE_PUT, &args,
                                            &result, &exception, &bad_arg);
  const std::string written = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(r, QN_OK);
  EXPECT_NE(written.find("Unrecognised argument type"), std::string::npos) << written;
  EXPECT_TRUE(reports->logged.empty());

  QN_UNKNOWN(manager)->vtbl->release(QN_UNKNOWN(manager));
  qn_activation_unload(loaded);
  set_registry(nullptr);
  ::dlclose(server);
  std::filesystem::remove(registry);
}

}  // namespace
