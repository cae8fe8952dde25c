// libdocmanager seen from a host that links nothing else and includes only
// the installed API: what crosses the library's edge. The host's own
// services, sinks and objects are called from inside it, its errors are
// caught outside, and messages go both ways as the API's XML documents.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <docmanager/Error.h>
#include <docmanager/ErrorService.h>
#include <docmanager/MessageBox.h>
#include <docmanager/QNDocManager.h>
#include <docmanager/TestUser.h>
#include <docmanager/Xml.h>
#include <docmanager/component/server/QN380DocumentManager.h>
#include <docmanager/platform/dispatch/qn_activation.h>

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

constexpr const char* kMessage =
    "<Workgroup>"
    "<Document Name=\"Loose\" Status=\"1\" ServerReference=\"L1\" Privileges=\"387\"/>"
    "<DocumentSet Name=\"Pumps\" ServerReference=\"S1\">"
    "<Document Name=\"Pump A\" Status=\"1\" ServerReference=\"D1\" Parent=\"S1\" Privileges=\"387\"/>"
    "</DocumentSet>"
    "</Workgroup>";

int ErrorOf(void (*call)()) {
  try {
    call();
  } catch (const qn::Error& e) {
    return e.Number();
  }
  return 0;
}

TEST(LibraryApi, AHostReadsWritesAndWalksXmlDocuments) {
  qn::XmlDocument doc = qn::XmlDocument::Parse(kMessage);
  ASSERT_TRUE(doc);
  qn::XmlElement root = doc.DocumentElement();
  EXPECT_EQ(root.TagName(), "Workgroup");
  std::vector<std::string> tags;
  for (qn::XmlElement e = root.FirstChild(); e; e = e.NextSibling()) tags.push_back(e.TagName());
  EXPECT_EQ(tags, (std::vector<std::string>{"Document", "DocumentSet"}));
  qn::XmlElement pump = root.Children().at(1).FirstChild();
  EXPECT_EQ(pump.GetAttribute("Name"), "Pump A");
  EXPECT_EQ(pump.GetAttribute("Revision"), std::nullopt);
  EXPECT_EQ(pump.Attributes().front(), (std::pair<std::string, std::string>{"Name", "Pump A"}));

  // Copies and the Variant holding it are the same document.
  qn::XmlDocument same = doc;
  pump.SetAttribute("Name", "Pump A & B");
  EXPECT_NE(same.Xml().find("Pump A &amp; B"), std::string::npos);
  qn::Variant held(doc);
  EXPECT_TRUE(held.IsXml());
  EXPECT_TRUE(held.AsXml() == doc);
  EXPECT_FALSE(qn::Variant("text").AsXml());

  // Text in, text out; what does not parse is a null document with a reason.
  qn::XmlDocument made = qn::XmlDocument::Create();
  made.AppendElement("Selection").AppendElement("Document").SetAttribute("ServerReference", "D1");
  EXPECT_EQ(qn::XmlDocument::Parse(made.Xml()).DocumentElement().FirstChild().GetAttribute("ServerReference"), "D1");
  EXPECT_FALSE(qn::XmlDocument::Parse("<Workgroup><Document"));
  qn::XmlDocument refused = qn::XmlDocument::Create();
  EXPECT_FALSE(refused.LoadXml("<a></b>"));
  EXPECT_NE(refused.ParseError(), "");

  // Refusals are the library's errors, caught by the host by type.
  EXPECT_EQ(ErrorOf([] { qn::XmlDocument::Create().AppendElement("Selection").SetAttribute("no name", "x"); }), 5);
  EXPECT_EQ(ErrorOf([] { qn::XmlElement().TagName(); }), 91);
  EXPECT_EQ(ErrorOf([] { qn::Variant::Null().ToText(); }), 94);
  EXPECT_EQ(ErrorOf([] { qn::Variant("many").ToInteger(); }), 13);
  EXPECT_EQ(qn::Variant(" 2.5 ").ToInteger(), 2);
}

// A host's sink hears the events with their messages, a failure it lets
// escape is reported as its own, and its services get the reports and boxes.
TEST(LibraryApi, EventsReportsAndBoxesReachTheHost) {
  auto reports = std::make_shared<Reports>();
  qn::ScopedErrorService scope(reports);
  qn::TestUser user;
  qn::QNDocManager manager;
  user.Play(manager);

  struct Sink : qn::QNDocManagerEvents {
    void OpenDocument(qn::Variant& vDocXML) override {
      opened.push_back(vDocXML.AsXml().DocumentElement().GetAttribute("Name").value_or("?"));
      throw qn::Error(1234, "the host's store is away", "host store");
    }
    void Cancel() override { ++cancelled; }
    std::vector<std::string> opened;
    int cancelled = 0;
  };
  auto sink = std::make_shared<Sink>();
  manager.AddEventSink(sink);
  std::string name = "WG";
  manager.Name(name);
  qn::Variant message(qn::XmlDocument::Parse(kMessage));
  manager.LoadWorkgroup(message);

  // A refresh read ahead on a thread of the host's, swapped in on the window's.
  std::shared_ptr<qn::QNDocManager::ReadMessage> read;
  std::thread reader([&] {
    std::string renamed = kMessage;
    renamed.replace(renamed.find("Pump A"), 6, "Pump Z");
    read = qn::QNDocManager::ReadAhead(qn::XmlDocument::Parse(renamed));
  });
  reader.join();
  user.OnShown([&](const std::string&) {
    user.LookIn("#S1");
    user.DoubleClickRow("#D1#1");
    // The window goes on after the host's failure; the selection reads back.
    EXPECT_EQ(manager.CurrentSelectionXML().AsXml().DocumentElement().GetAttribute("ServerReference"), "D1");
    manager.Refresh(read);
    EXPECT_EQ(user.RowText(1), "Pump Z");
    try {
      manager.Refresh(read);
      ADD_FAILURE() << "a read shown twice";
    } catch (const qn::Error& e) {
      EXPECT_EQ(e.Number(), 91);
    }
    user.Click("cmdCancel");
  });
  manager.Display();
  EXPECT_EQ(sink->opened, std::vector<std::string>{"Pump A"});
  EXPECT_EQ(sink->cancelled, 1);
  ASSERT_EQ(reports->logged.size(), 1u);
  EXPECT_EQ(reports->logged[0].Number(), 1234);
  EXPECT_EQ(reports->logged[0].Source(), "host store");
  EXPECT_EQ(reports->logged[0].Procedure(), "QNDocManagerEvents.OpenDocument");

  // A removed sink hears nothing more.
  manager.RemoveEventSink(sink);
  user.OnShown([&](const std::string&) { user.Click("cmdCancel"); });
  manager.Display();
  EXPECT_EQ(sink->cancelled, 1);

  // A message that does not parse is told to the user through the host's
  // boxes (installed after the manager, which installs its platform's).
  auto boxes = std::make_shared<Boxes>();
  auto previous = qn::InstallMessageBoxService(boxes);
  qn::Variant broken(std::string("<Workgroup><Document"));
  manager.LoadWorkgroup(broken);
  EXPECT_EQ(boxes->prompts.size(), 1u);
  qn::InstallMessageBoxService(previous);

  // Without a window the forwarding members throw the library's error.
  manager.UnloadForm();
  try {
    manager.DocNameFilter();
    FAIL() << "no error without a window";
  } catch (const qn::Error& e) {
    EXPECT_EQ(e.Number(), 91);
  }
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
