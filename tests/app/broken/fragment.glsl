// A fragment shader that cannot compile: an undeclared name and a missing semicolon.
uniform float iTime;

void main()
{
    gl_FragColor = vec4(snake, iTime, 0.0, 1.0)
}
