// Appended to the scene's fragment shader, whose own main() is renamed: each pixel takes one
// point of a lattice over a region of space and writes how far the march's cheaper distances,
// the box that ends a ray and the head's bound overstep the full distance there. A positive
// value is a fault.

uniform vec3 probeLow;
uniform vec3 probeHigh;
// Points per side of the lattice; its z layers lie side by side in probeLayers columns.
uniform vec3 probeLattice;
uniform float probeLayers;
// Where in its cell each point lies, from 0 to 1 on each side.
uniform vec3 probeJitter;
// 0: the cheaper distances against the full one; 1: the box, the scales and the hits;
// 2: the coverage's cone distance.
uniform float probePass;

vec3 ProbePoint()
{
    vec2 pixel = floor(gl_FragCoord.xy);
    float ix = mod(pixel.x, probeLattice.x);
    float iy = mod(pixel.y, probeLattice.y);
    float iz = floor(pixel.y / probeLattice.y) * probeLayers + floor(pixel.x / probeLattice.x);
    return probeLow + (vec3(ix, iy, iz) + probeJitter) / probeLattice * (probeHigh - probeLow);
}

// How far the cheaper distances reach beyond the full one (full): GetDistFar and GetDistBehind
// where the march steps on them (the body's scales out of reach), GetDistBody everywhere, and
// the bare head's bound against the head.
vec4 CheapOverFull(vec3 P, float full, float head)
{
    bool usable;
    vec2 headSide;
    vec2 plainBody;
    float far = GetDistFar(P, HEAD_FAR, usable, headSide, plainBody).x;
    float farOver = plainBody.x >= SCALES_NEAR ? far - full : -1.0;
    float bareOver = HeadSideBound(P).y - head;

    float bodyOver = GetDistBody(P, HEAD_FAR, usable, headSide, plainBody).x - full;

    float behindOver = -1.0;
    if (P.z >= 1.0) {
        float behind = GetDistBehind(P, HEAD_FAR, usable, headSide, plainBody).x;
        behindOver = plainBody.x >= SCALES_NEAR ? behind - full : -1.0;
    }
    return vec4(farOver, bodyOver, behindOver, bareOver);
}

// (a) SURF_DIST above the full distance at a point outside the box that ends a ray: the box
// is tested as the march uses it, a line through a point outside it meets it on one side only.
// (b) How far a scale rises above the plain tube beyond SCALES_NEAR, where its texture stops.
// (c, d) How far the full distance stays above SURF_DIST where GetDistFar or GetDistBody, when
// the march may use them, end a ray on a surface.
vec4 EndsAndScales(vec3 P, float full)
{
    vec3 along = normalize(vec3(0.36, 0.48, 0.8));
    bool outside = min(SceneExit(P, along), SceneExit(P, -along)) < 0.0;
    float boxOver = outside ? SURF_DIST - full : -1.0;

    vec2 plain;
    float body = sdBody(P, plain).x;
    float scaleOver = plain.x < SCALES_NEAR ? (plain.y - body) - SCALES_NEAR : -1.0;

    float farHitOver = -1.0;
    float bodyHitOver = -1.0;
    for (int i = 0; i < 2; i++) {
        float headFar = i == 0 ? HEAD_FAR : HEAD_LEAVING;
        bool usable;
        vec2 headSide;
        vec2 plainBody;
        float far = GetDistFar(P, headFar, usable, headSide, plainBody).x;
        if (usable && abs(far) < SURF_DIST)
            farHitOver = max(farHitOver, abs(full) - SURF_DIST);
        float near = GetDistBody(P, headFar, usable, headSide, plainBody).x;
        if (usable && abs(near) < SURF_DIST)
            bodyHitOver = max(bodyHitOver, abs(full) - SURF_DIST);
    }
    return vec4(boxOver, scaleOver, farHitOver, bodyHitOver);
}

// (a) How far into the snake the coverage's cone would reach from this point: the cone takes
// GetDistFar shrunk by CONE_SLACK, less CONE_NEAR, as room free of any surface. The body's wave
// bends the tube, and GetDistFar, measured in the bent tube's own frame, runs ahead of the true
// distance by up to the wave's steepest slope; the room is tried towards the surface that
// GetDistFar's own slope points to, where that shows.
vec4 ConeReach(vec3 P)
{
    const float h = 0.01;
    bool usable;
    vec2 headSide;
    vec2 plainBody;
    float room = GetDistFar(P, HEAD_FAR, usable, headSide, plainBody).x / CONE_SLACK - CONE_NEAR;
    if (room <= 0.0)
        return vec4(-1.0);
    vec3 slope;
    for (int axis = 0; axis < 3; axis++) {
        vec3 e = vec3(axis == 0 ? h : 0.0, axis == 1 ? h : 0.0, axis == 2 ? h : 0.0);
        slope[axis] = GetDistFar(P + e, HEAD_FAR, usable, headSide, plainBody).x
            - GetDistFar(P - e, HEAD_FAR, usable, headSide, plainBody).x;
    }
    if (length(slope) == 0.0)
        return vec4(-1.0);
    vec3 reached = P - room * normalize(slope);
    vec3 q;
    float tongue;
    float head;
    vec3 body;
    float bareHead;
    return vec4(-GetDist(reached, q, tongue, head, body, bareHead), -1.0, -1.0, -1.0);
}

void main()
{
    SetFrameValues(iTime);
    vec3 P = ProbePoint();
    vec3 q;
    float tongue;
    float head;
    vec3 body;
    float bareHead;
    float full = GetDist(P, q, tongue, head, body, bareHead);
    if (probePass < 0.5)
        gl_FragColor = CheapOverFull(P, full, head);
    else if (probePass < 1.5)
        gl_FragColor = EndsAndScales(P, full);
    else
        gl_FragColor = ConeReach(P);
}
