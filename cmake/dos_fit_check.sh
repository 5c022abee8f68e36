#!/usr/bin/env bash
echo "fit check todo"
