#pragma once
// What the program creates is private to the user whatever the umask it was started with: the
// stores and, above all, what the web views' own processes (which inherit the umask) write under
// the data folder, which would otherwise be readable by others. Programs started for the user (a
// restart) get the user's umask back.
namespace mq::linux_backend {

// Sets the process's umask to 077, once, before anything is created; keeps the user's.
void keep_created_files_private();

// In a child between fork and exec: puts the user's umask back (async-signal-safe).
void restore_user_umask();

}  // namespace mq::linux_backend
