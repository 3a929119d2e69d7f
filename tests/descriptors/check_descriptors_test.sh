#!/usr/bin/env bash
# The descriptor check passes code that opens everything closed on exec and
# starts programs in their one place, and refuses each planted way of
# leaving a descriptor open across exec.
set -euo pipefail
check=${1:?usage: check_descriptors_test.sh <check-descriptors>}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# source <path under src/> <body>: a tree holding that one file.
source_file() {
  rm -rf "$tmp/src"
  mkdir -p "$tmp/src/$(dirname "$1")"
  printf '#include <fcntl.h>\n\nnamespace pavisk {\n\nvoid work() {\n%s\n}\n\n}  // namespace pavisk\n' \
    "$2" >"$tmp/src/$1"
}

fail=0
passes() {
  source_file "${3:-core/some/file.cpp}" "$2"
  if ! "$check" "$tmp/src" >/dev/null; then
    echo "FAIL: refused $1"
    fail=1
  fi
}
refuses() {
  source_file "${3:-core/some/file.cpp}" "$2"
  if "$check" "$tmp/src" >/dev/null; then
    echo "FAIL: passed $1"
    fail=1
  fi
}

passes "an open with the flag over two lines" '  int fd = ::open(path.c_str(),
                 O_RDONLY | O_CLOEXEC);'
passes "a socket, a pipe and the loop descriptors with their flags" '  ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ::pipe2(fds, O_CLOEXEC);
  eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  ::signalfd(-1, &set, SFD_CLOEXEC);
  inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  ::fcntl(fd, F_DUPFD_CLOEXEC, 3);'
passes "members and functions named like the calls" '  model.open(item);
  shell->open(icon);
  Store::open(path);
  auto env = AppEnvironment::system();
  state.accept();
  ws_.async_accept(request_, done);'
passes "a mention in a comment" '  // std::ifstream, fopen and ::pipe( leave their descriptors open'
passes "a spawn in its one place" '  ::posix_spawn(&pid, path, &files, &attributes, argv, environ);' \
  platform/messages/child_process.cpp
passes "a thread naming itself" '  pthread_setname_np(pthread_self(), "worker");'

refuses "an ifstream" '  std::ifstream in(file, std::ios::binary);'
refuses "an ofstream" '  std::ofstream out(file);'
refuses "fopen" '  FILE* f = fopen(name, "r");'
refuses "copy_file" '  std::filesystem::copy_file(from, to);'
refuses "an open without the flag" '  int fd = ::open(path.c_str(), O_RDONLY);'
refuses "an open whose flag is on another call" '  int fd = ::open(path.c_str(), O_RDONLY);
  ::pipe2(fds, O_CLOEXEC);'
refuses "a socket without the flag" '  ::socket(AF_INET, SOCK_STREAM, 0);'
refuses "pipe" '  ::pipe(fds);'
refuses "pipe2 without the flag" '  ::pipe2(fds, 0);'
refuses "accept" '  ::accept(fd, nullptr, nullptr);'
refuses "dup2" '  ::dup2(fd, 5);'
refuses "an eventfd without the flag" '  eventfd(0, EFD_NONBLOCK);'
refuses "inotify_init" '  inotify_init();'
refuses "F_DUPFD" '  ::fcntl(fd, F_DUPFD, 3);'
refuses "popen" '  popen("ls", "r");'
refuses "std::system" '  std::system("ls");'
refuses "a spawn elsewhere" '  ::posix_spawn(&pid, path, &files, nullptr, argv, environ);'
refuses "a fork" '  pid_t pid = fork();'
refuses "an exec elsewhere" '  ::execv(path, argv);'
refuses "a transfer not made by newCurlTransfer" '  CurlEasyHandle curl(curl_easy_init());'
refuses "Asio opening an acceptor" '  acceptor.open(endpoint.protocol(), ec);'
refuses "Asio accepting" '  acceptor->async_accept(asio::make_strand(ioc), done);'
refuses "naming another thread" '  pthread_setname_np(thread_.native_handle(), "worker");'

exit $fail
