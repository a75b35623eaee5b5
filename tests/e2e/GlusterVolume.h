// A private GlusterFS cluster for the scale-out test: its own glusterd (no systemd; its
// working and run folders in a temporary folder), a replica-2 volume over two folders of
// that temporary folder, and the volume mounted twice through FUSE, each mount standing
// for one machine. glusterd must listen on 127.0.0.1:24007, where the bricks and the
// mounts fetch their configuration: a glusterd of another run of this test is waited for,
// any other one is refused (Unavailable() says why), as is a machine without FUSE.
// Everything is ended by its PID and unmounted by Stop() or the destructor.
//
//   GlusterVolume volume;
//   if (!volume.Start()) GTEST_SKIP() << volume.Unavailable();
//   volume.Mount(0), volume.Mount(1)   // the two "machines'" view of the same files
//   volume.KillBrick(0); volume.RestartBricks(); volume.AwaitHealed();
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/Subprocess.h"

namespace norvo::e2e {

// Polls `done` every `poll` until it holds (true) or `limit` has passed (false).
template <typename Done>
bool Await(std::chrono::milliseconds limit, Done done,
           std::chrono::milliseconds poll = std::chrono::milliseconds(50)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(poll);
  }
}

class GlusterVolume {
public:
  GlusterVolume() = default;
  GlusterVolume(const GlusterVolume&) = delete;
  GlusterVolume& operator=(const GlusterVolume&) = delete;
  ~GlusterVolume() { Stop(); }

  // Starts glusterd, creates and starts the volume and mounts it twice. False when this
  // machine cannot run it (Unavailable() says why); throws std::runtime_error when a step
  // that should work fails.
  bool Start();
  const std::string& Unavailable() const { return unavailable_; }
  void Stop();

  const std::filesystem::path& Mount(int machine) const { return mounts_.at(size_t(machine)); }
  const std::filesystem::path& Brick(int brick) const { return bricks_.at(size_t(brick)); }

  // Ends brick `brick`'s server process with SIGKILL, as a crashed machine would.
  void KillBrick(int brick);
  // Starts the bricks that are down again (volume start force).
  void RestartBricks();
  // Waits until the self-heal has nothing left to heal; the time it took.
  std::chrono::milliseconds AwaitHealed(std::chrono::seconds limit);

  // Runs the gluster command line against this glusterd; its output, or throws.
  std::string Cli(const std::vector<std::string>& args);

private:
  bool Online(int brick);
  bool AwaitPortFree();
  std::vector<pid_t> ServerPids() const;
  void MountAt(const std::filesystem::path& where, ChildProcess& client);

  std::unique_ptr<TempDir> dir_;
  std::string unavailable_;
  std::string host_;
  std::string volume_ = "norvo";
  ChildProcess glusterd_;
  ChildProcess clients_[2];
  std::vector<std::filesystem::path> bricks_, mounts_;
};

}  // namespace norvo::e2e
