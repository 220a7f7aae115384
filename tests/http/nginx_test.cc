// "Http(" and the server statements beside nginx (started once per run by
// the test servers helper): bodies by length and in chunks as nginx sends
// them, one statement fetching bodies of every size in turn into the same
// variables, and nginx proxying a request to a script's listener.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <future>
#include <string>

#include "engine/script/keyword_table.h"
#include "engine/script/statement_registry.h"
#include "services/net/http_client.h"
#include "services/net/socket_handles.h"
#include "services/net/socket_set.h"
#include "tests/services/tcp_script_fixture.h"
#include "tests/test_servers.h"

namespace {

using engine::TagVar;

class NginxTest : public services_test::TcpScriptTest {
 protected:
  void SetUp() override {
    TcpScriptTest::SetUp();
    const auto server = testing_support::FindTestServer(VTTEL_HTTP_SERVERS_STATE, "nginx");
    ASSERT_TRUE(server.has_value()) << "nginx is not running";
    nginx_ = *server;
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(nginx_.port) + path;
  }
  // A file nginx serves at path.
  void Serve(const std::string& path, const std::string& bytes) {
    testing_support::WriteFile(nginx_.folder + "/www" + path, bytes);
  }
  int32_t Get(engine::TagTelBasic* script, const std::string& url, std::string* body,
              std::string* head) {
    TagVar *b = Val(0), *h = Val(0);
    const int32_t r = Exec(script, "Http(", {Val("GET"), Val(url), Val(0), Val(""), b, h});
    *body = std::string(b->Bytes());
    *head = std::string(h->Bytes());
    return r;
  }

  testing_support::TestServer nginx_;
};

std::string Pattern(size_t n) {
  std::string bytes(n, '\0');
  // Printable, so the chunked location's includes find nothing to do.
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>('a' + (i * 7) % 26);
  return bytes;
}

TEST_F(NginxTest, BodiesByLengthAndInChunks) {
  for (const size_t n : {size_t{0}, size_t{1}, size_t{100 * 1024}, size_t{3 * 1024 * 1024}}) {
    const std::string bytes = Pattern(n);
    const std::string name = "/f" + std::to_string(n) + ".txt";
    Serve(name, bytes);
    Serve("/chunked" + name, bytes);
    std::string body, head;
    EXPECT_EQ(Get(script_.get(), Url(name), &body, &head), static_cast<int32_t>(n));
    EXPECT_TRUE(body == bytes) << n;
    EXPECT_NE(head.find("Content-Length: " + std::to_string(n)), std::string::npos) << head;
    EXPECT_EQ(Get(script_.get(), Url("/chunked" + name), &body, &head), static_cast<int32_t>(n));
    EXPECT_TRUE(body == bytes) << n;
    // nginx gives an empty file its length even there.
    if (n > 0) {
      EXPECT_NE(head.find("Transfer-Encoding: chunked"), std::string::npos) << head;
    }
  }
  std::string body, head;
  const int32_t missing = Get(script_.get(), Url("/missing"), &body, &head);
  EXPECT_EQ(missing, static_cast<int32_t>(body.size()));
  EXPECT_EQ(head.rfind("HTTP/1.1 404 ", 0), 0u);
}

// One "Http(" statement of a line run again and again, as a script's loop
// runs it: each body, large after small, small after large, chunked after
// sized, none after a failure, is exactly the one fetched; a read-only body
// variable keeps its text.
TEST_F(NginxTest, OneStatementFetchesInTurn) {
  const std::string big = Pattern(3 * 1024 * 1024 + 5);
  Serve("/big.txt", big);
  Serve("/chunked/big.txt", big);
  Serve("/ten.txt", big.substr(0, 10));
  Serve("/empty.txt", "");
  Serve("/chunked/k100.txt", big.substr(7, 100 * 1024));
  TagVar *url = Val(""), *body = Val(0), *head = Val(0);
  engine::StatementBuild build;
  build.row = engine::Keywords().FindKeyword("Http(");
  build.args = {Val("GET"), url, Val(0), Val(""), body, head};
  build.script = script_.get();
  std::string error;
  const std::unique_ptr<engine::TagOper> http(engine::Statements().Build(build, &error));
  ASSERT_NE(http, nullptr) << error;
  struct Step {
    std::string url;
    int32_t result;
    std::string body;
  } steps[] = {
      {Url("/ten.txt"), 10, big.substr(0, 10)},
      {Url("/big.txt"), static_cast<int32_t>(big.size()), big},
      {Url("/ten.txt"), 10, big.substr(0, 10)},
      {Url("/big.txt"), static_cast<int32_t>(big.size()), big},
      {Url("/empty.txt"), 0, ""},
      {Url("/chunked/big.txt"), static_cast<int32_t>(big.size()), big},
      {Url("/big.txt\t"), services::kHttpMalformed, ""},
      {Url("/chunked/k100.txt"), 100 * 1024, big.substr(7, 100 * 1024)},
      {Url("/big.txt"), static_cast<int32_t>(big.size()), big},
      {Url("/chunked/big.txt"), static_cast<int32_t>(big.size()), big},
      {Url("/ten.txt"), 10, big.substr(0, 10)},
  };
  for (const Step& s : steps) {
    url->SetString(s.url);
    EXPECT_EQ(http->Execute(), s.result) << s.url;
    EXPECT_EQ(body->kind, engine::kVarString) << s.url;
    EXPECT_TRUE(body->Bytes() == s.body) << s.url << ": " << body->Bytes().size();
    EXPECT_EQ(body->text()[s.body.size()], '\0') << s.url;
  }
  body->SetString("kept");
  body->readOnly = 1;
  url->SetString(Url("/big.txt"));
  EXPECT_EQ(http->Execute(), static_cast<int32_t>(big.size()));
  EXPECT_EQ(body->Bytes(), "kept");
  EXPECT_EQ(head->Bytes().rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
}

TEST_F(NginxTest, ProxiesToAScript) {
  const int32_t listener = Exec("HttpServerOpen(", {Val(0)});
  ASSERT_GE(listener, services::kFirstSocketHandle);
  const int s =
      services::SocketSetOf(script_.get())->Find(listener, services::SocketKind::kHttpListener);
  sockaddr_in a{};
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  const int port = ntohs(a.sin_port);
  // Line 2 asks nginx; nginx asks line 1's listener.
  engine::LineCallBase call2;
  call2.lineNo = 2;
  auto line2 = NewScript("empty.vts", call2);
  std::string body, head;
  auto client = std::async(std::launch::async, [&] {
    return Get(line2.get(), Url("/proxy/" + std::to_string(port) + "/script?q=1"), &body, &head);
  });
  TagVar *h = Val(0), *b = Val(0), *addr = Val(0);
  int32_t c = -1;
  for (int i = 0; i < 1000 && c < 0; ++i) {
    c = Exec("HttpServerRecv(", {Val(listener), h, b, addr});
    if (c < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GE(c, 0);
  EXPECT_EQ(std::string(h->Bytes()).rfind("GET /script?q=1 HTTP/1.1\r\n", 0), 0u);
  EXPECT_EQ(std::string(addr->Bytes()), "127.0.0.1");
  EXPECT_EQ(Exec("HttpServerSend(", {Val(c), Val(""), Val("from the script")}), 15);
  EXPECT_EQ(client.get(), 15);
  EXPECT_EQ(body, "from the script");
  EXPECT_NE(head.find("Server: nginx"), std::string::npos);
}

}  // namespace
