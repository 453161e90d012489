// Starting the web browser for links.
#pragma once

// 1 when the text may be handed to the browser: it begins with an ASCII letter or digit
// (so it can never be read as a command-line option), and the scheme, where one is written,
// is http, https or ftp (any case). "host:port" is an address, not a scheme.
int kelv_link_is_allowed(const char* url);

// Opens the URL in the web browser "firefox", looked up on the executable search path. The
// browser is started as a child process with the URL as its only argument, never through a
// shell, and is not waited for: the finished child is collected later by kelv_reap_children
// (and by the next kelv_http_fork). Returns 1 when the browser was started; 0 when the link
// is refused or the browser cannot be started.
int kelv_http_fork(const char* url);

// Collects browsers started by kelv_http_fork that have ended, without waiting. Safe to call
// often (the main window's timer does). Returns how many started browsers still run.
int kelv_reap_children();
