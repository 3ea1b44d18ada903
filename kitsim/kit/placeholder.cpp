// Replaced by the simulated kit.
