#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace httplib {
class Server;
}  // namespace httplib

// A cpp-httplib server that reads at most `cabeceraMaxima` bytes of request line and headers
// per request, answering past it 431 with `rechazo` (a JSON body) instead, and that closes the
// connection after every answer of 400 or more, so that a body left unread is never taken for
// the next request. The library itself buffers a whole line before it checks its length, and
// keeps the connection whatever the answer was.
std::unique_ptr<httplib::Server> servidorAcotado(std::size_t cabeceraMaxima, std::string rechazo);
