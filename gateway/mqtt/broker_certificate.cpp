#include "gateway/mqtt/broker_certificate.h"

#include <openssl/bio.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct SslCtxFree
{
    void operator()(SSL_CTX *ctx) const { SSL_CTX_free(ctx); }
};
struct SslFree
{
    void operator()(SSL *ssl) const { SSL_free(ssl); }
};
struct X509Free
{
    void operator()(X509 *cert) const { X509_free(cert); }
};

class Socket
{
public:
    explicit Socket(int fd)
        : fd_(fd)
    {
    }
    ~Socket()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    int Fd() const { return fd_; }

private:
    int fd_;
};

// A TCP connection to the broker within the time-out, then blocking with that time-out on
// every read and write: a broker that stalls cannot hold the gateway. -1 when none was made.
int ConnectTcp(const std::string &host, int port, int timeoutMs)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return -1;
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);
    for (const addrinfo *address = found; address; address = address->ai_next) {
        const int fd =
            ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
        if (fd < 0)
            continue;
        const int flags = ::fcntl(fd, F_GETFL);
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        bool connected = ::connect(fd, address->ai_addr, address->ai_addrlen) == 0;
        if (!connected && errno == EINPROGRESS) {
            pollfd wait{fd, POLLOUT, 0};
            int error = 0;
            socklen_t length = sizeof error;
            connected = ::poll(&wait, 1, timeoutMs) == 1 &&
                        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        }
        if (connected) {
            ::fcntl(fd, F_SETFL, flags);
            const timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
            return fd;
        }
        ::close(fd);
    }
    return -1;
}

std::string Joined(const std::string &a, const std::string &b)
{
    return a.empty() ? b : a + ", " + b;
}

// The names a certificate is for: its subject alternative names (host names and addresses),
// else its common name.
std::string NamesOf(X509 *cert)
{
    std::string names;
    auto *alternatives = static_cast<GENERAL_NAMES *>(
        X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
    for (int i = 0; alternatives && i < sk_GENERAL_NAME_num(alternatives); ++i) {
        const GENERAL_NAME *name = sk_GENERAL_NAME_value(alternatives, i);
        if (name->type == GEN_DNS) {
            const ASN1_STRING *text = name->d.dNSName;
            names = Joined(names,
                           std::string(reinterpret_cast<const char *>(ASN1_STRING_get0_data(text)),
                                       static_cast<std::size_t>(ASN1_STRING_length(text))));
        } else if (name->type == GEN_IPADD) {
            const ASN1_OCTET_STRING *octets = name->d.iPAddress;
            const int length = ASN1_STRING_length(octets);
            char text[INET6_ADDRSTRLEN] = {};
            if ((length == 4 || length == 16) &&
                ::inet_ntop(length == 4 ? AF_INET : AF_INET6, ASN1_STRING_get0_data(octets), text,
                            sizeof text))
                names = Joined(names, text);
        }
    }
    GENERAL_NAMES_free(alternatives);
    if (!names.empty())
        return names;
    char commonName[256] = {};
    if (X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, commonName,
                                  sizeof commonName) > 0)
        return commonName;
    return "no name at all";
}

std::string NameText(const X509_NAME *name)
{
    const std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio || X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253) < 0)
        return "an unnamed authority";
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

std::string TimeText(const ASN1_TIME *time)
{
    std::tm parts{};
    if (!time || ASN1_TIME_to_tm(time, &parts) != 1)
        return "an unreadable date";
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
    return text;
}

} // namespace

std::string BrokerCertificateProblem(const BrokerCertificateQuestion &question)
{
    const std::unique_ptr<SSL_CTX, SslCtxFree> ctx(SSL_CTX_new(TLS_client_method()));
    if (!ctx)
        return {};
    const bool caLoaded =
        question.caFile.empty()
            ? SSL_CTX_set_default_verify_paths(ctx.get()) == 1
            : SSL_CTX_load_verify_locations(ctx.get(), question.caFile.c_str(), nullptr) == 1;
    if (!caLoaded)
        return {}; // the client library has said what is wrong with the file
    // Ours, should the broker ask for it before it shows its own in full.
    if (!question.certFile.empty() && !question.keyFile.empty()) {
        SSL_CTX_use_certificate_chain_file(ctx.get(), question.certFile.c_str());
        SSL_CTX_use_PrivateKey_file(ctx.get(), question.keyFile.c_str(), SSL_FILETYPE_PEM);
    }
    // Verified all the same, only not stopped at the first fault: we want the certificate
    // and the verdict.
    SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_NONE, nullptr);
    const std::unique_ptr<SSL, SslFree> ssl(SSL_new(ctx.get()));
    if (!ssl)
        return {};
    X509_VERIFY_PARAM *check = SSL_get0_param(ssl.get());
    if (X509_VERIFY_PARAM_set1_ip_asc(check, question.host.c_str()) != 1) {
        X509_VERIFY_PARAM_set1_host(check, question.host.c_str(), 0);
        SSL_set_tlsext_host_name(ssl.get(), question.host.c_str());
    }
    const Socket socket(ConnectTcp(question.host, question.port, question.timeoutMs));
    if (socket.Fd() < 0 || SSL_set_fd(ssl.get(), socket.Fd()) != 1)
        return {};
    SSL_connect(ssl.get()); // may fail later for our side's reasons: the verdict is made by then
    const std::unique_ptr<X509, X509Free> peer(SSL_get1_peer_certificate(ssl.get()));
    if (!peer)
        return {};
    const long verdict = SSL_get_verify_result(ssl.get());
    switch (verdict) {
    case X509_V_OK:
        return {};
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return "it is for " + NamesOf(peer.get()) + ", not " + question.host;
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return "it expired on " + TimeText(X509_get0_notAfter(peer.get()));
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return "it is valid only from " + TimeText(X509_get0_notBefore(peer.get()));
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        return "it is signed by " + NameText(X509_get_issuer_name(peer.get())) + ", " +
               (question.caFile.empty() ? std::string("an authority the system does not trust")
                                        : "an authority " + question.caFile + " does not hold");
    default:
        return std::string("it does not pass: ") + X509_verify_cert_error_string(verdict);
    }
}
