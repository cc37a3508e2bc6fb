#!/usr/bin/env python3
"""A small forwarding HTTP proxy on loopback for the end-to-end tests.

It takes requests in proxy form ("GET http://host:port/path HTTP/1.1"), sends each on to its
server over a connection of its own (one per client connection, kept alive), and relays the
answer; a CONNECT request (https) becomes a tunnel to its server. Every request line it
receives is appended to the log file, so a test can tell whether a client went through it. The
first line on standard output is "listening on ADDRESS:PORT".

    forwarding_proxy.py LOG_FILE
"""
import http.client
import http.server
import select
import socket
import socketserver
import sys
import urllib.parse

# Hop-by-hop headers belong to the connection with the proxy and are not passed on.
HOP_BY_HOP = {"connection", "proxy-connection", "keep-alive", "proxy-authorization", "te",
              "trailer", "transfer-encoding", "upgrade"}


class ForwardingHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    log_file = None

    def setup(self):
        super().setup()
        self.upstream = None
        self.upstream_target = None

    def finish(self):
        if self.upstream is not None:
            self.upstream.close()
        super().finish()

    def log_message(self, format, *args):
        pass

    def do_GET(self):
        with open(self.log_file, "a") as log:
            log.write(self.requestline + "\n")
        target = urllib.parse.urlsplit(self.path)
        if target.scheme != "http" or not target.hostname:
            self.send_error(400, "not a proxy request")
            return
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        status, headers, answer = self.forward(target, body)
        self.send_response_only(status)
        for name, value in headers:
            if name.lower() not in HOP_BY_HOP and name.lower() != "content-length":
                self.send_header(name, value)
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)

    do_POST = do_GET

    def do_CONNECT(self):
        with open(self.log_file, "a") as log:
            log.write(self.requestline + "\n")
        host, _, port = self.path.rpartition(":")
        try:
            upstream = socket.create_connection((host, int(port)), timeout=30)
        except (OSError, ValueError):
            self.send_error(502, "cannot reach the server")
            return
        self.send_response_only(200, "Connection established")
        self.end_headers()
        self.tunnel(upstream)
        self.close_connection = True

    def tunnel(self, upstream):
        ends = [self.connection, upstream]
        with upstream:
            while True:
                readable, _, _ = select.select(ends, [], [], 30)
                if not readable:
                    return
                for end in readable:
                    data = end.recv(65536)
                    if not data:
                        return
                    (upstream if end is self.connection else self.connection).sendall(data)

    def forward(self, target, body):
        address = (target.hostname, target.port or 80)
        if self.upstream_target != address:
            if self.upstream is not None:
                self.upstream.close()
            self.upstream = http.client.HTTPConnection(*address, timeout=30)
            self.upstream_target = address
        path = target.path or "/"
        if target.query:
            path += "?" + target.query
        self.upstream.putrequest(self.command, path, skip_host=True, skip_accept_encoding=True)
        for name, value in self.headers.items():
            if name.lower() not in HOP_BY_HOP:
                self.upstream.putheader(name, value)
        self.upstream.endheaders(body)
        response = self.upstream.getresponse()
        return response.status, response.getheaders(), response.read()


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    ForwardingHandler.log_file = sys.argv[1]
    open(sys.argv[1], "w").close()
    server = Server(("127.0.0.1", 0), ForwardingHandler)
    print("listening on 127.0.0.1:%d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
