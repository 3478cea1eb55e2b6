"""The fixed walking commands every evaluation of the walking network measures: (name, (vx [m/s], vy [m/s],
wz [rad/s]) in the robot's heading frame, seconds of play or None for the evaluation's own length)."""
COMMANDS = [("stand", (0.0, 0.0, 0.0), 60.0),
            ("forward 0.3", (0.3, 0.0, 0.0), None),
            ("forward 0.5", (0.5, 0.0, 0.0), None),
            ("forward 0.7", (0.7, 0.0, 0.0), None),
            ("backward 0.3", (-0.3, 0.0, 0.0), None),
            ("left 0.3", (0.0, 0.3, 0.0), None),
            ("right 0.3", (0.0, -0.3, 0.0), None),
            ("turn 0.5", (0.0, 0.0, 0.5), None),
            ("turn 1.0", (0.0, 0.0, 1.0), None)]
