// A pseudo-terminal pair: the far end of a serial line for the simulated heater and the tests.
// The panel opens SlavePath() as its port; the heater reads and writes MasterFd().
#pragma once

#include <cstddef>
#include <string>

class PseudoTerminal {
public:
    PseudoTerminal(); // check IsOpen()
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool IsOpen() const { return master_ >= 0; }
    int MasterFd() const { return master_; }
    const std::string& SlavePath() const { return slavePath_; }
    // Closes the master end: to the port this looks like the device being unplugged.
    void CloseMaster();
    // Bytes the master wrote that have reached the slave's side and that no reader has taken yet.
    std::size_t UnreadAtTheSlave() const;

private:
    int master_ = -1;
    // Held open so the master never sees a hang-up while no port user has the slave open.
    int heldSlave_ = -1;
    std::string slavePath_;
};
