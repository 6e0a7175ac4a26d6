// A fast ping server for measurements: answers every request on 127.0.0.1 with a fixed
// XML-RPC success, one connection at a time. Prints its port, then serves until killed.
// With a file argument it saves the first raw request there.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const std::string kBody =
    "<?xml version=\"1.0\"?><methodResponse><params><param><value><struct>"
    "<member><name>flerror</name><value><boolean>0</boolean></value></member>"
    "<member><name>message</name><value><string>Thanks for the ping.</string></value></member>"
    "</struct></value></param></params></methodResponse>";

bool Complete(const std::string& raw) {
    size_t end = raw.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    size_t cl = raw.find("Content-Length: ");
    size_t length = cl == std::string::npos || cl > end ? 0 : std::strtoul(raw.c_str() + cl + 16, nullptr, 10);
    return raw.size() >= end + 4 + length;
}

}  // namespace

int main(int argc, char** argv) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 128) != 0) return 1;
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    std::printf("%d\n", ntohs(addr.sin_port));
    std::fflush(stdout);
    const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                                 std::to_string(kBody.size()) + "\r\nConnection: close\r\n\r\n" + kBody;
    bool saved = argc < 2;
    for (;;) {
        int c = ::accept(fd, nullptr, nullptr);
        if (c < 0) continue;
        std::string raw;
        char buffer[8192];
        while (!Complete(raw)) {
            ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            raw.append(buffer, static_cast<size_t>(n));
        }
        if (!saved) {
            if (FILE* f = std::fopen(argv[1], "wb")) {
                std::fwrite(raw.data(), 1, raw.size(), f);
                std::fclose(f);
            }
            saved = true;
        }
        ::send(c, response.data(), response.size(), MSG_NOSIGNAL);
        ::close(c);
    }
}
