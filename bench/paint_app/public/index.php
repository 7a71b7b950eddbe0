<?php
// The start page, the same file that the bare web view opens by itself.
header('Content-Type: text/html; charset=utf-8');
readfile(__DIR__ . DIRECTORY_SEPARATOR . 'index.html');
