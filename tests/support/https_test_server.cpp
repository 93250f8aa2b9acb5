/*
 * Runs a small HTTPS server on the loopback address inside the test process. The constructor makes
 * a throwaway authority and a server certificate signed by it, writes the authority's certificate
 * to a file for clients to trust, and starts one thread. That thread takes connections one after
 * another, reads a single request from each, records it and sends what the handler returns. The
 * mutex guards the recorded requests, which tests read from their own threads, and stopping_ ends
 * the thread.
 */
#include "support/https_test_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <stdexcept>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace quorvanta::testing {
namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertificatePtr = std::unique_ptr<X509, decltype(&X509_free)>;

void require(bool condition, const char* what) {
  if (!condition) throw std::runtime_error(std::string("test server: ") + what);
}

KeyPtr make_key() {
  KeyPtr key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  require(key != nullptr, "key generation failed");
  return key;
}

// The context names issuer and subject because values such as "hash" and "keyid:always" are worked
// out from those certificates. X509_add_ext stores a copy, so the extension is freed here.
void add_extension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  require(extension != nullptr, "bad certificate extension");
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

// Without an issuer the certificate names itself as issuer and becomes an authority; issuer_key
// must then be its own key. With one it becomes a server certificate.
CertificatePtr make_certificate(EVP_PKEY* key, const char* common_name, X509* issuer,
                                EVP_PKEY* issuer_key, long serial) {
  CertificatePtr certificate(X509_new(), X509_free);
  // The field counts from zero: 2 means X.509 version 3, the version that has extensions.
  X509_set_version(certificate.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial);
  // Valid from an hour ago until 24 hours from now.
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600);
  X509_set_pubkey(certificate.get(), key);
  X509_NAME* name = X509_get_subject_name(certificate.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  X509* signer = issuer != nullptr ? issuer : certificate.get();
  X509_set_issuer_name(certificate.get(), X509_get_subject_name(signer));
  // "hash" is taken from the public key, which therefore has to be set before. The authority's
  // identifier is also what the server certificate's authority key identifier refers to.
  add_extension(certificate.get(), signer, NID_subject_key_identifier, "hash");
  if (issuer == nullptr) {
    add_extension(certificate.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(certificate.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add_extension(certificate.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(certificate.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    add_extension(certificate.get(), signer, NID_ext_key_usage, "serverAuth");
    // Clients that connect by address compare it with an IP entry here, so this has to match the
    // host in base_url().
    add_extension(certificate.get(), signer, NID_subject_alt_name, "IP:127.0.0.1");
    add_extension(certificate.get(), signer, NID_authority_key_identifier, "keyid:always");
  }
  // Signing comes last because the signature covers every field and extension set above.
  require(X509_sign(certificate.get(), issuer_key, EVP_sha256()) > 0, "signing the certificate failed");
  return certificate;
}

std::string lower(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool write_all(SSL* ssl, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const int count = SSL_write(ssl, bytes.data() + sent, static_cast<int>(bytes.size() - sent));
    if (count <= 0) return false;
    sent += static_cast<std::size_t>(count);
  }
  return true;
}

// Gives nothing when the peer closes, fails or runs into the receive limit before the request is
// complete.
std::optional<ReceivedRequest> read_request(SSL* ssl) {
  std::string data;
  char buffer[4096];
  std::size_t head_end = std::string::npos;
  // The head may arrive in pieces, so reading goes on until the blank line is found. The last read
  // may already hold the start of the body.
  while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
    const int count = SSL_read(ssl, buffer, sizeof buffer);
    if (count <= 0) return std::nullopt;
    data.append(buffer, static_cast<std::size_t>(count));
  }
  ReceivedRequest request;
  const std::string head = data.substr(0, head_end);
  std::size_t line_end = head.find("\r\n");
  const std::string request_line = head.substr(0, line_end);
  const auto first_space = request_line.find(' ');
  const auto second_space = request_line.find(' ', first_space + 1);
  request.method = request_line.substr(0, first_space);
  // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from 4 on:
  // "/a".
  request.target = request_line.substr(first_space + 1, second_space - first_space - 1);
  // line_end is the end of the line before. After a 15-character request line the first header
  // starts at 17; the last header has no line end in head, so it runs to the end and stops the
  // loop.
  while (line_end != std::string::npos) {
    const std::size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    const std::string line = head.substr(start, line_end == std::string::npos ? std::string::npos : line_end - start);
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    // Names are stored in lower case, so a lookup does not depend on the client's spelling; a
    // repeated header keeps its last value.
    request.headers[lower(line.substr(0, colon))] = value;
  }
  request.body = data.substr(head_end + 4);
  const auto length = request.headers.find("content-length");
  // Without a content-length nothing more is read, and the body is whatever came along with the
  // head.
  const std::size_t wanted = length == request.headers.end() ? 0 : std::stoul(length->second);
  while (request.body.size() < wanted) {
    const int count = SSL_read(ssl, buffer, sizeof buffer);
    if (count <= 0) return std::nullopt;
    request.body.append(buffer, static_cast<std::size_t>(count));
  }
  return request;
}

}  // namespace

HttpsTestServer::HttpsTestServer(const std::filesystem::path& certificate_directory, Handler handler)
    : handler_(std::move(handler)), authority_file_(certificate_directory / "authority.pem") {
  // A client that stops reading must not end the test process with SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);
  // Only the authority's certificate is written out. Its key goes when the constructor returns,
  // after signing the server's certificate.
  KeyPtr authority_key = make_key();
  CertificatePtr authority = make_certificate(authority_key.get(), "Quorvanta Test Authority", nullptr,
                                              authority_key.get(), 1);
  KeyPtr server_key = make_key();
  CertificatePtr server = make_certificate(server_key.get(), "127.0.0.1", authority.get(),
                                           authority_key.get(), 2);
  {
    FILE* file = std::fopen(authority_file_.c_str(), "w");
    require(file != nullptr, "cannot write the authority file");
    PEM_write_X509(file, authority.get());
    std::fclose(file);
  }

  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  require(context != nullptr, "no TLS context");
  context_ = context;
  require(SSL_CTX_use_certificate(context, server.get()) == 1, "certificate refused");
  // OpenSSL checks the key against the certificate already set, so the certificate goes first. The
  // context keeps its own references to both.
  require(SSL_CTX_use_PrivateKey(context, server_key.get()) == 1, "key refused");

  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  require(listener_ >= 0, "no socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port was left at zero, so the system picks a free one; getsockname below finds out which.
  require(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "bind failed");
  require(::listen(listener_, 16) == 0, "listen failed");
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // The thread comes last because it uses the context and the listener without a lock.
  thread_ = std::thread([this] { serve(); });
}

HttpsTestServer::~HttpsTestServer() {
  // The order matters: the thread is told to stop and joined before the listener and the context
  // it uses are released.
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) ::close(listener_);
  SSL_CTX_free(static_cast<SSL_CTX*>(context_));
}

std::string HttpsTestServer::base_url() const { return "https://127.0.0.1:" + std::to_string(port_); }

std::vector<ReceivedRequest> HttpsTestServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void HttpsTestServer::serve() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    // The wait is at most 50 milliseconds, so stopping_ is looked at again even when no client
    // comes.
    if (::poll(&waiting, 1, 50) <= 0) continue;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Counted before the handshake, so a client that rejects the certificate adds a connection but
    // no request.
    ++connections_;
    // With a single thread, a silent client would hold up all others; each blocked read or write
    // gives up after 5 seconds.
    timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(context_));
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) answer(ssl);
    SSL_shutdown(ssl);
    SSL_free(ssl);
    ::close(fd);
    // OpenSSL queues errors per thread, so those of this connection are dropped before the next.
    ERR_clear_error();
  }
}

void HttpsTestServer::answer(void* connection) {
  auto* ssl = static_cast<SSL*>(connection);
  auto request = read_request(ssl);
  if (!request) return;
  {
    std::lock_guard lock(mutex_);
    // Recorded before the handler runs, so a test can see a request whose answer stalls. The lock
    // is released by then, and the handler may call requests() itself.
    requests_.push_back(*request);
  }
  const CannedResponse response = handler_(*request);
  // A stalled answer sends nothing and keeps the only thread busy until the server is destroyed.
  if (response.stall) {
    while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return;
  }
  std::string head = "HTTP/1.1 " + std::to_string(response.status) + " Canned\r\n";
  head += "Content-Type: " + response.content_type + "\r\n";
  // The announced length may differ from the real one: a 3-byte body announced as 10 ends 7 bytes
  // short for the client.
  head += "Content-Length: " + std::to_string(response.announced_length.value_or(response.body.size())) + "\r\n";
  for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
  head += "Connection: close\r\n\r\n";
  if (write_all(ssl, head)) write_all(ssl, response.body);
}

// Binding to port zero yields a number that was free a moment ago. The socket never listens and is
// closed, so connecting there is refused as long as nobody else takes the port.
std::uint16_t closed_local_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

}  // namespace quorvanta::testing
