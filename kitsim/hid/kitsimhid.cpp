// Replaced by the simulated kit's hidapi front end.
