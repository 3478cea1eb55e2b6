// The replay: a top view of the field (SVG, to scale) and a 3D view (three.js) of one frame of the record,
// a timeline, play/pause, speed and keys. Field frame: x towards the right team's goal, y left, z up [m].
// In live mode the page starts without frames and asks the server for them as the game is played.
import * as THREE from 'three';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';

const data = (id) => JSON.parse(document.getElementById(id).textContent);
const FIELD = data('field-data');
const MODEL = data('model-data');
const RECORD = data('record-data');
// null for a record's page; live: { frames: URL of the frames from N on, asked as URL?since=N }
const LIVE = data('live-data');
// the goals, the kicks and each team's kicks and rules of the record (null in live mode): { goals: [{ t, left,
// count, scorer, scorer_left }], kicks: [{ t, left, number, from: [x, y], to: [x, y], metres }], teams: [{ left,
// kicks, kick_metres, longest, rules }] }, scorer 0 when not known
const SUMMARY = data('summary-data');

const TEAM_COLOUR = ['#2357d9', '#d9362a'];  // left, right
const FALLEN_COLOUR = '#ffd400';
const ROBOT_RADIUS = 0.25;  // [m] drawn disc: about the robot's width
const TRAIL_SECONDS = 3;    // [s] of ball trail
const KICK_SECONDS = 3;     // [s] a kick's arrow stays on the field after the kick
const GOAL_LEAD_SECONDS = 3;  // [s] a goal chosen in the list is shown from this long before it
const SVG_NS = 'http://www.w3.org/2000/svg';
const LIVE_POLL_MS = 200;       // [ms] between two questions for new frames once the page has them all
const LIVE_MOST_FRAMES = 18000; // frames kept in live mode (30 min of game time): the oldest go first

// a frame: [t, mode, goals left, goals right, ball x, y, z, robots]; a robot: [roster index, x, y, z, qw, qx,
// qy, qz, fallen, 23 joint angles (or none)]
const roster = [];
const frames = RECORD.frames;
let modes = RECORD.modes;
const teams = { left: '', right: '' };
// the roster grows in live mode; an index into it stays valid
function addRoster(list) {
  for (const [team, number, left] of list.slice(roster.length)) roster.push({ team, number, left });
  const nameOf = (left) => (roster.find((r) => r.left === left) || {}).team || '';
  teams.left = nameOf(true);
  teams.right = nameOf(false);
}
addRoster(RECORD.roster);
const teamName = (left) => (left ? teams.left : teams.right);

// live: true while the page shows the newest frame as it comes; status 'waiting', 'playing', 'over' or 'stopped'
const state = { index: 0, playing: false, speed: 1, follow: -1, clock: frames.length ? frames[0][0] : 0,
                live: LIVE !== null, liveStatus: 'waiting' };

// ---- reading a frame ----
function robotsOf(frame) {
  return frame[7].map((r) => ({
    id: r[0], team: roster[r[0]].team, number: roster[r[0]].number, left: roster[r[0]].left,
    pos: [r[1], r[2], r[3]], quat: [r[4], r[5], r[6], r[7]], fallen: r[8] === 1,
    joints: r.length >= 9 + 23 ? r.slice(9, 32) : null,
  }));
}

// heading of a torso (w, x, y, z): its x axis seen from above, or its z axis when x points up or down [rad]
function heading([w, x, y, z]) {
  let ax = 1 - 2 * (y * y + z * z), ay = 2 * (x * y + w * z);
  if (Math.hypot(ax, ay) < 0.3) { ax = 2 * (x * z + w * y); ay = 2 * (y * z - w * x); }
  return Math.atan2(ay, ax);
}

// ---- the top view ----
const svg = document.getElementById('field');
const svgEl = (name, attributes, parent) => {
  const el = document.createElementNS(SVG_NS, name);
  for (const [k, v] of Object.entries(attributes)) el.setAttribute(k, v);
  if (parent) parent.appendChild(el);
  return el;
};

function drawField() {
  const hx = FIELD.length / 2, hy = FIELD.width / 2, b = FIELD.border;
  // the SVG's y grows downwards: a field point (x, y) is drawn at (x, -y)
  svg.setAttribute('viewBox', `${-hx - b} ${-hy - b} ${2 * (hx + b)} ${2 * (hy + b)}`);
  svgEl('rect', { x: -hx - b, y: -hy - b, width: 2 * (hx + b), height: 2 * (hy + b), fill: '#2f7d32' }, svg);
  const lines = svgEl('g', { fill: 'none', stroke: 'white', 'stroke-width': 0.12 }, svg);
  svgEl('rect', { x: -hx, y: -hy, width: 2 * hx, height: 2 * hy }, lines);
  svgEl('line', { x1: 0, y1: -hy, x2: 0, y2: hy }, lines);
  svgEl('circle', { cx: 0, cy: 0, r: FIELD.centre_circle_radius }, lines);
  for (const side of [-1, 1]) {
    for (const [depth, half] of [[FIELD.goal_area_depth, FIELD.goal_area_half_width],
                                 [FIELD.penalty_area_depth, FIELD.penalty_area_half_width]]) {
      svgEl('rect', { x: side < 0 ? -hx : hx - depth, y: -half, width: depth, height: 2 * half }, lines);
    }
    svgEl('rect', { x: side < 0 ? -hx - FIELD.goal_depth : hx, y: -FIELD.goal_half_width, width: FIELD.goal_depth,
                    height: 2 * FIELD.goal_half_width, fill: '#d0d0d0', 'fill-opacity': 0.5 }, lines);
    svgEl('circle', { cx: side * (hx - FIELD.penalty_mark_distance), cy: 0, r: 0.2, fill: 'white', stroke: 'none' }, svg);
  }
  svgEl('circle', { cx: 0, cy: 0, r: 0.2, fill: 'white' }, svg);
}

let trail, kickLayer, robotLayer, ball;
function buildTopView() {
  drawField();
  // an arrowhead per team colour for the kicks
  const defs = svgEl('defs', {}, svg);
  TEAM_COLOUR.forEach((colour, side) => {
    const marker = svgEl('marker', { id: `kick-head-${side}`, viewBox: '0 0 10 10', refX: 8, refY: 5, markerWidth: 4,
                                     markerHeight: 4, orient: 'auto-start-reverse' }, defs);
    svgEl('path', { d: 'M0 0L10 5L0 10z', fill: colour }, marker);
  });
  kickLayer = svgEl('g', { id: 'kicks' }, svg);
  trail = svgEl('polyline', { id: 'trail', fill: 'none', stroke: 'white', 'stroke-opacity': 0.6,
                              'stroke-width': 0.1, 'stroke-dasharray': '0.3 0.2' }, svg);
  robotLayer = svgEl('g', { id: 'robots' }, svg);
  // the ball last, above the robots and their numbers
  ball = svgEl('circle', { id: 'ball', r: 0.3, fill: 'white', stroke: 'black', 'stroke-width': 0.06 }, svg);
}

// the kicks whose arrows show at game time t: those of the last KICK_SECONDS
function kicksAt(t) {
  return SUMMARY ? SUMMARY.kicks.filter((k) => k.t <= t + 1e-9 && t - k.t < KICK_SECONDS) : [];
}

function drawTopView(frame, robots) {
  kickLayer.replaceChildren();
  for (const k of kicksAt(frame[0])) {
    const side = k.left ? 0 : 1;
    svgEl('line', { class: 'kick', 'data-team': teamName(k.left), 'data-number': k.number, x1: k.from[0],
                    y1: -k.from[1], x2: k.to[0], y2: -k.to[1], stroke: TEAM_COLOUR[side], 'stroke-width': 0.2,
                    'stroke-opacity': 0.8, 'marker-end': `url(#kick-head-${side})` }, kickLayer);
  }
  robotLayer.replaceChildren();
  for (const r of robots) {
    const [x, y] = r.pos;
    const colour = TEAM_COLOUR[r.left ? 0 : 1];
    const g = svgEl('g', { class: r.fallen ? 'robot fallen' : 'robot', 'data-team': r.team, 'data-number': r.number,
                           'data-x': x, 'data-y': y, 'data-fallen': r.fallen }, robotLayer);
    const h = heading(r.quat);
    svgEl('line', { x1: x, y1: -y, x2: x + 0.7 * Math.cos(h), y2: -y - 0.7 * Math.sin(h), stroke: colour,
                    'stroke-width': 0.12 }, g);
    svgEl('circle', { cx: x, cy: -y, r: ROBOT_RADIUS, fill: colour, 'fill-opacity': r.fallen ? 0.4 : 1,
                      stroke: 'white', 'stroke-width': 0.06 }, g);
    if (r.fallen) {
      const d = 1.6 * ROBOT_RADIUS;
      svgEl('path', { d: `M${x - d} ${-y - d}L${x + d} ${-y + d}M${x - d} ${-y + d}L${x + d} ${-y - d}`,
                      stroke: FALLEN_COLOUR, 'stroke-width': 0.12 }, g);
    }
    const label = svgEl('text', { x: x + ROBOT_RADIUS + 0.1, y: -y - ROBOT_RADIUS - 0.05, 'font-size': 0.8,
                                  'font-weight': 'bold', fill: 'white' }, g);
    label.textContent = r.number;
    if (r.id === state.follow) svgEl('circle', { cx: x, cy: -y, r: 0.6, fill: 'none', stroke: 'white',
                                                  'stroke-width': 0.08 }, g);
  }
  ball.setAttribute('cx', frame[4]);
  ball.setAttribute('cy', -frame[5]);
  const points = [];
  for (let i = state.index; i >= 0 && frame[0] - frames[i][0] <= TRAIL_SECONDS; --i)
    points.push(`${frames[i][4]},${-frames[i][5]}`);
  trail.setAttribute('points', points.join(' '));
}

// ---- the 3D view ----
const view3d = { ok: false, renderer: null, scene: null, camera: null, controls: null, robots: new Map(), ball: null };

function material(colour) { return new THREE.MeshLambertMaterial({ color: colour }); }

// the shape of one body as a mesh in the body's frame; null for a body without a shape
function shapeMesh(body, mat) {
  const [a, b] = body.shape_size;
  let geometry = null, turn = null;
  switch (body.shape) {
    case 'box': geometry = new THREE.BoxGeometry(2 * body.shape_size[0], 2 * body.shape_size[1], 2 * body.shape_size[2]); break;
    case 'sphere': geometry = new THREE.SphereGeometry(a, 16, 12); break;
    // three.js builds cylinders and capsules along y; b is the half-length of the straight part
    case 'cylinder_x': geometry = new THREE.CylinderGeometry(a, a, 2 * b, 16); turn = [0, 0, Math.PI / 2]; break;
    case 'cylinder_y': geometry = new THREE.CylinderGeometry(a, a, 2 * b, 16); break;
    case 'cylinder_z': geometry = new THREE.CylinderGeometry(a, a, 2 * b, 16); turn = [Math.PI / 2, 0, 0]; break;
    case 'capsule_x': geometry = new THREE.CapsuleGeometry(a, 2 * b, 6, 12); turn = [0, 0, Math.PI / 2]; break;
    case 'capsule_y': geometry = new THREE.CapsuleGeometry(a, 2 * b, 6, 12); break;
    case 'capsule_z': geometry = new THREE.CapsuleGeometry(a, 2 * b, 6, 12); turn = [Math.PI / 2, 0, 0]; break;
    default: return null;
  }
  const mesh = new THREE.Mesh(geometry, mat);
  mesh.position.fromArray(body.shape_pos);
  if (turn) mesh.rotation.set(...turn);
  return mesh;
}

// a thin rod from a parent body's origin to a child's, so that bodies without a shape still show
function rod(to, mat) {
  const length = Math.hypot(...to);
  const mesh = new THREE.Mesh(new THREE.CylinderGeometry(0.012, 0.012, length, 6), mat);
  mesh.position.set(to[0] / 2, to[1] / 2, to[2] / 2);
  mesh.quaternion.setFromUnitVectors(new THREE.Vector3(0, 1, 0), new THREE.Vector3(...to).normalize());
  return mesh;
}

function numberSprite(text, colour) {
  const canvas = document.createElement('canvas');
  canvas.width = canvas.height = 64;
  const g = canvas.getContext('2d');
  g.fillStyle = colour;
  g.beginPath(); g.arc(32, 32, 30, 0, 2 * Math.PI); g.fill();
  g.fillStyle = 'white'; g.font = 'bold 40px sans-serif'; g.textAlign = 'center'; g.textBaseline = 'middle';
  g.fillText(text, 32, 34);
  const sprite = new THREE.Sprite(new THREE.SpriteMaterial({ map: new THREE.CanvasTexture(canvas), depthTest: false }));
  sprite.scale.set(0.2, 0.2, 0.2);
  return sprite;
}

// one robot: a group per body, each on its parent's, turned about its hinge axis by its joint angle
function buildRobot(entry) {
  const colour = TEAM_COLOUR[entry.left ? 0 : 1];
  const shell = material(colour);
  const metal = material('#d8d8d8');
  const bodies = MODEL.bodies.map(() => new THREE.Group());
  MODEL.bodies.forEach((body, k) => {
    const mesh = shapeMesh(body, k === 0 || body.shape === 'sphere' ? shell : metal);
    if (mesh) bodies[k].add(mesh);
    if (body.parent >= 0) {
      bodies[k].position.fromArray(body.pos);
      bodies[body.parent].add(bodies[k]);
      if (Math.hypot(...body.pos) > 1e-6) bodies[body.parent].add(rod(body.pos, metal));
    }
  });
  const root = bodies[0];
  const label = numberSprite(String(entry.number), colour);
  const fallenRing = new THREE.Mesh(new THREE.TorusGeometry(0.45, 0.03, 8, 32), material(FALLEN_COLOUR));
  fallenRing.visible = false;
  const axes = MODEL.bodies.map((body) => ({ x: new THREE.Vector3(1, 0, 0), y: new THREE.Vector3(0, 1, 0),
                                              z: new THREE.Vector3(0, 0, 1) })[body.axis] || null);
  view3d.scene.add(root, label, fallenRing);
  return { root, bodies, axes, label, fallenRing };
}

function buildField3d(scene) {
  const hx = FIELD.length / 2, hy = FIELD.width / 2, b = FIELD.border;
  const ground = new THREE.Mesh(new THREE.PlaneGeometry(2 * (hx + b), 2 * (hy + b)), material('#2f7d32'));
  scene.add(ground);
  const points = [];
  const segment = (x1, y1, x2, y2) => points.push(x1, y1, 0.01, x2, y2, 0.01);
  const rect = (x, y, w, h) => { segment(x, y, x + w, y); segment(x + w, y, x + w, y + h);
                                 segment(x + w, y + h, x, y + h); segment(x, y + h, x, y); };
  rect(-hx, -hy, 2 * hx, 2 * hy);
  segment(0, -hy, 0, hy);
  for (let i = 0; i < 64; ++i) {
    const a1 = (i / 64) * 2 * Math.PI, a2 = ((i + 1) / 64) * 2 * Math.PI, r = FIELD.centre_circle_radius;
    segment(r * Math.cos(a1), r * Math.sin(a1), r * Math.cos(a2), r * Math.sin(a2));
  }
  for (const side of [-1, 1]) {
    for (const [depth, half] of [[FIELD.goal_area_depth, FIELD.goal_area_half_width],
                                 [FIELD.penalty_area_depth, FIELD.penalty_area_half_width]])
      rect(side < 0 ? -hx : hx - depth, -half, depth, 2 * half);
  }
  const geometry = new THREE.BufferGeometry();
  geometry.setAttribute('position', new THREE.Float32BufferAttribute(points, 3));
  scene.add(new THREE.LineSegments(geometry, new THREE.LineBasicMaterial({ color: 'white' })));
  // goals: posts and crossbar on the goal line, the net's frame behind
  const white = material('white');
  for (const side of [-1, 1]) {
    const x = side * hx;
    for (const y of [-FIELD.goal_half_width, FIELD.goal_half_width]) {
      const post = new THREE.Mesh(new THREE.CylinderGeometry(0.05, 0.05, FIELD.goal_height, 12), white);
      post.rotation.x = Math.PI / 2;
      post.position.set(x, y, FIELD.goal_height / 2);
      scene.add(post);
    }
    const bar = new THREE.Mesh(new THREE.CylinderGeometry(0.05, 0.05, 2 * FIELD.goal_half_width, 12), white);
    bar.position.set(x, 0, FIELD.goal_height);
    scene.add(bar);
    const net = new THREE.Mesh(new THREE.BoxGeometry(FIELD.goal_depth, 2 * FIELD.goal_half_width, FIELD.goal_height),
                               new THREE.MeshLambertMaterial({ color: '#dddddd', transparent: true, opacity: 0.25 }));
    net.position.set(x + side * FIELD.goal_depth / 2, 0, FIELD.goal_height / 2);
    scene.add(net);
  }
}

function build3d() {
  const canvas = document.getElementById('canvas3d');
  try {
    view3d.renderer = new THREE.WebGLRenderer({ canvas, antialias: true, preserveDrawingBuffer: true });
  } catch (error) {
    document.getElementById('message3d').textContent = '3D view unavailable: ' + error.message;
    return;
  }
  const scene = new THREE.Scene();
  scene.background = new THREE.Color('#9cc4e4');
  scene.add(new THREE.HemisphereLight('#ffffff', '#446644', 2.0));
  const sun = new THREE.DirectionalLight('#ffffff', 1.5);
  sun.position.set(-10, -20, 30);
  scene.add(sun);
  view3d.scene = scene;
  buildField3d(scene);
  view3d.ball = new THREE.Mesh(new THREE.SphereGeometry(FIELD.ball_radius, 16, 12), material('white'));
  scene.add(view3d.ball);
  view3d.ok = true;
  addRobots3d();
  const camera = new THREE.PerspectiveCamera(45, 1, 0.05, 300);
  camera.up.set(0, 0, 1);
  camera.position.set(0, -FIELD.width * 1.15, FIELD.width * 0.9);
  view3d.camera = camera;
  view3d.controls = new OrbitControls(camera, canvas);
  view3d.controls.target.set(0, 0, 0);
  view3d.controls.update();
}

function addRobots3d() {
  if (!view3d.ok) return;
  roster.forEach((entry, id) => { if (!view3d.robots.has(id)) view3d.robots.set(id, buildRobot(entry)); });
}

function pose3d(frame, robots) {
  if (!view3d.ok) return;
  view3d.ball.position.set(frame[4], frame[5], frame[6]);
  const present = new Set();
  for (const r of robots) {
    const model = view3d.robots.get(r.id);
    present.add(r.id);
    model.root.visible = model.label.visible = true;
    model.root.position.fromArray(r.pos);
    model.root.quaternion.set(r.quat[1], r.quat[2], r.quat[3], r.quat[0]);  // three.js: (x, y, z, w)
    const angles = r.joints || MODEL.default_pose;
    for (let k = 1; k < model.bodies.length; ++k)
      if (model.axes[k]) model.bodies[k].quaternion.setFromAxisAngle(model.axes[k], angles[k - 1]);
    model.label.position.set(r.pos[0], r.pos[1], r.pos[2] + 0.7);
    model.fallenRing.visible = r.fallen;
    model.fallenRing.position.set(r.pos[0], r.pos[1], 0.05);
  }
  for (const [id, model] of view3d.robots)
    if (!present.has(id)) model.root.visible = model.label.visible = model.fallenRing.visible = false;
}

let followed = null;  // the followed robot's last position, to move the camera with it
function render3d() {
  if (!view3d.ok) return null;
  const { renderer, camera, controls } = view3d;
  const canvas = renderer.domElement;
  const width = canvas.clientWidth, height = canvas.clientHeight;
  if (canvas.width !== width || canvas.height !== height) {
    renderer.setSize(width, height, false);
    camera.aspect = width / Math.max(1, height);
    camera.updateProjectionMatrix();
  }
  const model = view3d.robots.get(state.follow);
  if (model && model.root.visible) {
    const p = model.root.position.clone();
    // from a new robot on, the camera starts 3 m behind and beside it, 1.5 m up, and then moves with it
    if (followed) camera.position.add(p.clone().sub(followed));
    else camera.position.set(p.x - 2.2, p.y - 2.2, p.z + 1.5);
    controls.target.copy(p);
    followed = p;
  } else {
    followed = null;
  }
  controls.update();
  renderer.render(view3d.scene, camera);
  return { calls: renderer.info.render.calls, triangles: renderer.info.render.triangles };
}

// ---- the page around the views ----
const el = (id) => document.getElementById(id);
function endText() {
  const last = state.index === frames.length - 1;
  if (!LIVE || state.liveStatus === 'over') return last ? 'end of the game' : '';
  if (state.liveStatus === 'stopped') return 'the server has stopped';
  if (state.liveStatus === 'waiting' || (last && state.live)) return 'live';
  return 'behind the game (end: back to it)';
}

function show() {
  el('end').textContent = endText();
  el('end').className = LIVE && state.liveStatus === 'playing' && state.live ? 'live' : '';
  if (!frames.length) {
    if (LIVE) el('clock').textContent = 'waiting for the game';
    return;
  }
  const frame = frames[state.index];
  const robots = robotsOf(frame);
  el('score').textContent = teams.right ? `${teams.left} ${frame[2]} : ${frame[3]} ${teams.right}`
                                        : `${teams.left} ${frame[2]}`;
  el('playmode').textContent = modes[frame[1]];
  el('clock').textContent = `t ${frame[0].toFixed(2)} s of ${frames[frames.length - 1][0].toFixed(2)} s`;
  el('timeline').value = state.index;
  drawTopView(frame, robots);
  pose3d(frame, robots);
}

function seekIndex(index, live = false) {
  state.live = LIVE !== null && live;
  if (!frames.length) { show(); return; }
  state.index = Math.max(0, Math.min(frames.length - 1, index));
  state.clock = frames[state.index][0];
  show();
}

// the last frame at or before game time t
function indexAt(t) {
  let lo = 0, hi = frames.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (frames[mid][0] <= t + 1e-9) lo = mid; else hi = mid - 1;
  }
  return lo;
}

function setPlaying(playing) {
  state.playing = playing && state.index < frames.length - 1;
  el('play').textContent = state.playing ? 'pause' : 'play';
}

function setSpeed(speed) {
  state.speed = speed;
  el('speed').value = String(speed);
}

function follow(id) {
  state.follow = id;
  followed = null;
  el('follow').value = String(id);
  show();
}

const SPEEDS = [0.25, 0.5, 1, 2, 4, 8];
function onKey(event) {
  if (event.target.tagName === 'SELECT' || !frames.length) return;
  const k = event.key;
  if (k === ' ') setPlaying(!state.playing);
  else if (k === 'ArrowRight' && event.shiftKey) seekIndex(indexAt(frames[state.index][0] + 5));
  else if (k === 'ArrowLeft' && event.shiftKey) seekIndex(indexAt(frames[state.index][0] - 5));
  else if (k === 'ArrowRight') seekIndex(state.index + 1);
  else if (k === 'ArrowLeft') seekIndex(state.index - 1);
  else if (k === 'Home') seekIndex(0);
  else if (k === 'End') seekIndex(frames.length - 1, true);
  else if (k === '+' || k === '=') setSpeed(SPEEDS[Math.min(SPEEDS.length - 1, SPEEDS.indexOf(state.speed) + 1)]);
  else if (k === '-') setSpeed(SPEEDS[Math.max(0, SPEEDS.indexOf(state.speed) - 1)]);
  else if (k === 'f') follow(state.follow + 1 < roster.length ? state.follow + 1 : -1);
  else return;
  event.preventDefault();
}

// the follow choices and the legend for the roster as it is now
function rosterControls() {
  for (let id = el('follow').options.length - 1; id < roster.length; ++id) {
    const option = document.createElement('option');
    option.value = String(id);
    option.textContent = `follow ${roster[id].team} ${roster[id].number}`;
    el('follow').appendChild(option);
  }
  const legend = el('legend');
  legend.replaceChildren();
  const add = (html) => { const span = document.createElement('span'); span.innerHTML = html; legend.appendChild(span); };
  const escape = (t) => t.replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);
  if (teams.left) add(`<span class="swatch" style="background:${TEAM_COLOUR[0]}"></span>${escape(teams.left)} (left)`);
  if (teams.right) add(`<span class="swatch" style="background:${TEAM_COLOUR[1]}"></span>${escape(teams.right)} (right)`);
  add(`<span style="color:${FALLEN_COLOUR};font-weight:bold">&#x2715;</span> fallen`);
  add('<span class="swatch" style="background:white"></span>ball, dashed: its last 3 s');
  if (SUMMARY) add(`&#x2192; a kick (${KICK_SECONDS} s); above the timeline: goals (tall), kicks`);
}

// ---- the goals, the kicks and the rules of the record ----
function goalText(goal) {
  let text = `${goal.t.toFixed(1)} s ${teamName(goal.left)}`;
  if (goal.scorer > 0 && goal.scorer_left === goal.left) text += ` ${goal.scorer}`;
  if (goal.scorer > 0 && goal.scorer_left !== goal.left)
    text += ` (own goal by ${teamName(goal.scorer_left)} ${goal.scorer})`;
  if (goal.count > 1) text += ` (${goal.count} goals)`;
  return text;
}

function teamText(team) {
  const kicks = `${team.kicks} kick${team.kicks === 1 ? '' : 's'}`;
  const far = team.kicks ? `, ${team.kick_metres.toFixed(1)} m in all, longest ${team.longest.toFixed(1)} m` : '';
  return `${teamName(team.left)}: ${team.rules ? team.rules + ' rules, ' : ''}${kicks}${far}`;
}

// the line of facts above the views and the marks above the timeline; the texts are set as text, never as markup
function buildFacts() {
  if (!SUMMARY) return;
  el('facts').hidden = false;
  const teamFacts = el('team-facts');
  for (const team of SUMMARY.teams) {
    const span = document.createElement('span');
    span.className = 'team';
    span.dataset.side = team.left ? 'left' : 'right';
    span.style.marginRight = '1.5em';
    const swatch = document.createElement('span');
    swatch.className = 'swatch';
    swatch.style.background = TEAM_COLOUR[team.left ? 0 : 1];
    span.append(swatch, teamText(team));
    teamFacts.appendChild(span);
  }
  const goals = el('goals');
  goals.append(SUMMARY.goals.length ? 'goals:' : 'goals: none');
  for (const goal of SUMMARY.goals) {
    const button = document.createElement('button');
    button.className = 'goal';
    button.dataset.time = goal.t;
    button.title = `show the goal from ${GOAL_LEAD_SECONDS} s before it`;
    button.textContent = goalText(goal);
    button.addEventListener('click', () => { setPlaying(false); seekIndex(indexAt(goal.t - GOAL_LEAD_SECONDS)); });
    goals.appendChild(button);
  }
  const marks = el('marks');
  const x = (t) => (frames.length > 1 ? (1000 * indexAt(t)) / (frames.length - 1) : 0);
  for (const k of SUMMARY.kicks)
    svgEl('rect', { class: 'kick-mark', 'data-time': k.t, x: x(k.t) - 2, y: 5, width: 4, height: 5,
                    fill: TEAM_COLOUR[k.left ? 0 : 1] }, marks);
  for (const goal of SUMMARY.goals)
    svgEl('rect', { class: 'goal-mark', 'data-time': goal.t, x: x(goal.t) - 4, y: 0, width: 8, height: 10,
                    fill: TEAM_COLOUR[goal.left ? 0 : 1], stroke: 'white', 'stroke-width': 1 }, marks);
}

function buildControls() {
  el('timeline').max = Math.max(0, frames.length - 1);
  el('timeline').addEventListener('input', (e) => { setPlaying(false); seekIndex(Number(e.target.value)); });
  el('play').addEventListener('click', () => setPlaying(!state.playing));
  el('speed').addEventListener('change', (e) => setSpeed(Number(e.target.value)));
  el('follow').addEventListener('change', (e) => { follow(Number(e.target.value)); });
  document.addEventListener('keydown', onKey);
  rosterControls();
  if (LIVE) {
    el('live').hidden = false;
    el('live').addEventListener('click', () => { setPlaying(false); seekIndex(frames.length - 1, true); });
  }
}

// ---- live mode ----
// take the server's answer {first, next, more, finished, roster, modes, frames}: frames first .. next - 1
function takeLive(update) {
  const grown = update.roster.length > roster.length;
  addRoster(update.roster);
  modes = update.modes;
  for (const frame of update.frames) frames.push(frame);
  const excess = frames.length - LIVE_MOST_FRAMES;
  if (excess > 0) {
    frames.splice(0, excess);
    state.index = Math.max(0, state.index - excess);
  }
  if (grown) { addRobots3d(); rosterControls(); }
  el('timeline').max = Math.max(0, frames.length - 1);
  if (update.finished) state.liveStatus = 'over';
  else if (frames.length) state.liveStatus = 'playing';
  if (state.live) seekIndex(frames.length - 1, true);
  else show();
}

async function pollLive() {
  let next = 0;
  for (;;) {
    let update;
    try {
      const response = await fetch(`${LIVE.frames}?since=${next}`, { cache: 'no-store' });
      if (!response.ok) throw new Error(`HTTP ${response.status}`);
      update = await response.json();
    } catch (error) {
      // the game's end closes the server: the page keeps what it has
      if (state.liveStatus !== 'over') state.liveStatus = 'stopped';
      show();
      return;
    }
    takeLive(update);
    next = update.next;
    if (update.finished && !update.more) return;
    if (!update.more) await new Promise((resolve) => setTimeout(resolve, LIVE_POLL_MS));
  }
}

let lastWall = null;
function tick(now) {
  if (state.playing && lastWall !== null) {
    state.clock += ((now - lastWall) / 1000) * state.speed;
    const index = indexAt(state.clock);
    if (index !== state.index) { state.index = index; show(); }
    if (state.index >= frames.length - 1) {
      setPlaying(false);
      // played up to the newest frame: from there on the page follows the game again
      if (LIVE) seekIndex(frames.length - 1, true);
    }
  }
  lastWall = now;
  render3d();
  requestAnimationFrame(tick);
}

buildTopView();
build3d();
buildControls();
buildFacts();
// a page opened as replay.html#t=SECONDS starts at that game time; &follow=K has the 3D camera follow robot K
// of the follow list (0 for its first)
const opening = new URLSearchParams(location.hash.slice(1));
seekIndex(indexAt(Number(opening.get('t')) || 0), LIVE !== null);
const followed_at_start = Number.parseInt(opening.get('follow') ?? '', 10);
if (followed_at_start >= 0 && followed_at_start < roster.length) follow(followed_at_start);
requestAnimationFrame(tick);
if (LIVE) pollLive();

// for tests and for the browser's console: what the page shows now
window.replay = {
  ready: true,
  get frameCount() { return frames.length; },
  seek(t) { setPlaying(false); seekIndex(indexAt(t)); },
  // null in live mode before the first frame
  state() {
    const frame = frames[state.index];
    if (!frame) return null;
    return { index: state.index, time: frame[0], playmode: modes[frame[1]], score: [frame[2], frame[3]],
             playing: state.playing, speed: state.speed, robots: robotsOf(frame), live: state.live,
             liveStatus: LIVE ? state.liveStatus : null, firstTime: frames[0][0],
             lastTime: frames[frames.length - 1][0], kicksShown: kicksAt(frame[0]).length };
  },
  render3d,
  view3dReady: () => view3d.ok,
};
